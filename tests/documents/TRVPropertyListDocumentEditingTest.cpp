// Editing property-list documents by index path, and their undo.

#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QUndoStack>

#include "PropertyListDocumentTestSupport.h"
#include "model/TRVPropertyListNodeChangeNotification.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TextCompare.h"

using namespace orv;
using namespace orv::testing;

namespace {

const PlistValue kRoot = orderedDictionary({
    {"alpha", PlistValue::integer(1)},
    {"beta", PlistValue::string("two")},
    {"gamma", orderedDictionary({{"x", PlistValue::boolean(true)}, {"y", PlistValue::real(2.5)}})},
});

class EditingTest : public PropertyListFixture {
protected:
    void SetUp() override {
        PropertyListFixture::SetUp();
        document = documentWithRoot(kRoot);
        window = windowOf(document);
        ASSERT_TRUE(window);
    }

    // Ends the user action as the event loop would, then undoes or redoes.
    void undo() {
        document->endUndoGrouping();
        document->undoManager()->undo();
    }
    void redo() { document->undoManager()->redo(); }

    QString undoName() {
        document->endUndoGrouping();
        return document->undoManager()->undoText();
    }

    std::vector<std::string> topKeys() const { return childKeys(*document->propertyListRoot()); }
    PlistValue values() const { return document->propertyListRoot()->propertyListRepresentation(); }

    TRVPropertyListDocument* document = nullptr;
    RecordingPropertyListWindow* window = nullptr;
};

}  // namespace

TEST_F(EditingTest, AddingASubtreeAndItsUndoAndRedo) {
    auto subtree = TRVPropertyListNode::initWithPropertyList(PlistValue::string("new"));
    ASSERT_TRUE(document->addSubtree(subtree, {0, 3}, std::string("delta")));
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));
    EXPECT_EQ(window->selection, (PropertyListDocumentWindow::IndexPath{0, 3}));
    EXPECT_EQ(undoName(), "Add new entry");
    EXPECT_TRUE(document->isDocumentEdited());

    undo();
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_FALSE(document->isDocumentEdited());
    redo();
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));
    EXPECT_EQ(document->propertyListNodeAtIndexPath({0, 3}), subtree);
    EXPECT_EQ(window->selection, (PropertyListDocumentWindow::IndexPath{0, 3}));
    // Several rounds keep working: each direction records the other.
    undo();
    redo();
    EXPECT_EQ(document->propertyListNodeAtIndexPath({0, 3}), subtree);

    // A taken key gives way to a free one.
    ASSERT_TRUE(document->addSubtree(TRVPropertyListNode::initWithPropertyList(PlistValue::integer(5)), {0, 0},
                                     std::string("beta")));
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"beta - 2", "alpha", "beta", "gamma", "delta"}));
}

TEST_F(EditingTest, RemovingAnEntryAndUndoingPutsItBackUnderItsKey) {
    const auto removed = document->propertyListNodeAtIndexPath({0, 1});
    ASSERT_TRUE(document->removeSubtreeFromPropertyListAtIndexPath({0, 1}));
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "gamma"}));
    EXPECT_EQ(window->selection, (PropertyListDocumentWindow::IndexPath{0}));
    EXPECT_EQ(undoName(), "Remove entry");
    undo();
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(document->propertyListNodeAtIndexPath({0, 1}), removed);
    EXPECT_TRUE(isEqualInOrder(values(), kRoot));
    redo();
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "gamma"}));

    // In an array the element goes back to its position.
    ASSERT_TRUE(document->replaceEntirePropertyListByNewRootNode(TRVPropertyListNode::initWithPropertyList(
        PlistValue::array({PlistValue::integer(1), PlistValue::integer(2), PlistValue::integer(3)}))));
    document->endUndoGrouping();
    ASSERT_TRUE(document->removeSubtreeFromPropertyListAtIndexPath({0, 0}));
    undo();
    EXPECT_TRUE(
        isEqual(values(), PlistValue::array({PlistValue::integer(1), PlistValue::integer(2), PlistValue::integer(3)})));
}

TEST_F(EditingTest, RenamingAKeyIsOneEditStepThatRestoresTheKeyInPlace) {
    ASSERT_TRUE(document->setValue(PlistValue::string("BETA"), "key", {0, 1}));
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "BETA", "gamma"}));
    EXPECT_EQ(window->selection, (PropertyListDocumentWindow::IndexPath{0, 1}));
    EXPECT_EQ(undoName(), "Edit entry");
    undo();
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    redo();
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "BETA", "gamma"}));

    // Values too, converted by the node for its type.
    ASSERT_TRUE(document->setValue(PlistValue::string("42"), "value", {0, 0}));
    EXPECT_TRUE(isEqual(document->propertyListNodeAtIndexPath({0, 0})->value(), PlistValue::integer(42)));
    undo();
    EXPECT_TRUE(isEqual(document->propertyListNodeAtIndexPath({0, 0})->value(), PlistValue::integer(1)));
}

TEST_F(EditingTest, ChangingTheTypeOfAContainerIsOneStep) {
    document->propertyListNodeAtIndexPath({0, 2})->setType(TRVPropertyListValueType::String);
    EXPECT_EQ(document->propertyListNodeAtIndexPath({0, 2})->type(), TRVPropertyListValueType::String);
    EXPECT_EQ(undoName(), "Edit entry");
    EXPECT_EQ(document->undoManager()->count(), 1);
    undo();
    const auto gamma = document->propertyListNodeAtIndexPath({0, 2});
    EXPECT_EQ(gamma->type(), TRVPropertyListValueType::Dictionary);
    EXPECT_EQ(childKeys(*gamma), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(isEqualInOrder(values(), kRoot));
    redo();
    EXPECT_EQ(document->propertyListNodeAtIndexPath({0, 2})->type(), TRVPropertyListValueType::String);
    EXPECT_EQ(document->propertyListNodeAtIndexPath({0, 2})->countOfChildren(), 0u);
    undo();
    EXPECT_TRUE(isEqualInOrder(values(), kRoot));
}

TEST_F(EditingTest, SortingIsUndoneToTheFormerOrder) {
    ASSERT_TRUE(document->addSubtree(TRVPropertyListNode::initWithPropertyList(PlistValue::integer(0)), {0, 0},
                                     std::string("Zulu")));
    document->endUndoGrouping();
    document->propertyListRoot()->sortDictionaryContentByKeysUsingSelector(caseInsensitiveCompare);
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "beta", "gamma", "Zulu"}));
    EXPECT_EQ(undoName(), "Edit entry");
    undo();
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"Zulu", "alpha", "beta", "gamma"}));
    redo();
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "beta", "gamma", "Zulu"}));
    undo();
    undo();
    EXPECT_TRUE(isEqualInOrder(values(), kRoot));
}

TEST_F(EditingTest, ReplacingAndRemovingTheRoot) {
    const auto oldRoot = document->propertyListRoot();
    QSignalSpy willChange(document, &TRVPropertyListDocument::propertyListWillChange);
    QSignalSpy didChange(document, &TRVPropertyListDocument::propertyListDidChange);
    ASSERT_TRUE(document->removeSubtreeFromPropertyListAtIndexPath({0}));
    EXPECT_FALSE(document->propertyListRoot());
    EXPECT_EQ(document->countOfPropertyList(), 0u);
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_EQ(didChange.count(), 1);
    EXPECT_EQ(window->selection, (PropertyListDocumentWindow::IndexPath{0}));
    EXPECT_EQ(undoName(), "Remove entire property list");
    undo();
    EXPECT_EQ(document->propertyListRoot(), oldRoot);
    redo();
    EXPECT_FALSE(document->propertyListRoot());
    undo();

    auto array = TRVPropertyListNode::initWithPropertyList(PlistValue::array());
    ASSERT_TRUE(document->addSubtree(array, {0}, std::nullopt));
    EXPECT_EQ(document->objectInPropertyListAtIndex(0), array);
    EXPECT_EQ(document->objectInPropertyListAtIndex(1), nullptr);
    EXPECT_EQ(undoName(), "Create new property list");
    undo();
    EXPECT_EQ(document->propertyListRoot(), oldRoot);

    // The collection: the same root again, or another position, changes nothing.
    const int steps = document->undoManager()->count();
    document->insertObject(oldRoot, 0);
    document->insertObject(array, 1);
    document->removeObjectFromPropertyListAtIndex(1);
    document->endUndoGrouping();
    EXPECT_EQ(document->propertyListRoot(), oldRoot);
    EXPECT_EQ(document->undoManager()->count(), steps);
}

TEST_F(EditingTest, TheChangesOfOneUserActionAreOneStepNamedAfterTheLast) {
    std::unique_ptr<QAction> undoAction(document->createUndoAction(nullptr));
    ASSERT_TRUE(document->removeSubtreeFromPropertyListAtIndexPath({0, 0}));
    ASSERT_TRUE(document->setValue(PlistValue::string("b"), "key", {0, 0}));
    // Control goes back to the event loop: the action is over.
    QCoreApplication::processEvents();
    EXPECT_EQ(document->undoManager()->count(), 1);
    EXPECT_EQ(document->undoManager()->undoText(), "Edit entry");
    EXPECT_EQ(undoAction->text(), "Undo Edit entry");
    EXPECT_TRUE(undoAction->isEnabled());
    ASSERT_TRUE(
        document->addSubtree(TRVPropertyListNode::initWithPropertyList(PlistValue::integer(1)), {0, 0}, std::nullopt));
    QCoreApplication::processEvents();
    EXPECT_EQ(document->undoManager()->count(), 2);
    EXPECT_EQ(undoAction->text(), "Undo Add new entry");
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"New item", "b", "gamma"}));
    undoAction->trigger();
    undoAction->trigger();
    EXPECT_TRUE(isEqualInOrder(values(), kRoot));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(EditingTest, ChangesOfOtherTreesAreNotRecorded) {
    window->findAtomInvalidations = 0;
    TRVPropertyListDocument* other = documentWithRoot(kRoot);
    other->removeSubtreeFromPropertyListAtIndexPath({0, 0});
    other->endUndoGrouping();
    EXPECT_EQ(other->undoManager()->count(), 1);
    // A subtree taken out of this document is no longer part of it.
    const auto gamma = document->propertyListNodeAtIndexPath({0, 2});
    document->removeSubtreeFromPropertyListAtIndexPath({0, 2});
    document->endUndoGrouping();
    gamma->removeObjectFromChildrenAtIndex(0);
    document->endUndoGrouping();
    EXPECT_EQ(document->undoManager()->count(), 1);
    EXPECT_EQ(window->findAtomInvalidations, 1);
}

TEST_F(EditingTest, AnUnknownChangeKindIsLoggedAndIgnored) {
    LogCapture log;
    TRVPropertyListNodeChangeNotification notification;
    notification.node = document->propertyListRoot().get();
    notification.kind = static_cast<TRVKeyValueChangeKind>(1);
    NotificationCenter::defaultCenter().post(notification, notification.node);
    document->endUndoGrouping();
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "TRVPropertyListDocument: received change notification with unknown change kind 1. "
                               "Ignoring."});
    EXPECT_EQ(document->undoManager()->count(), 0);
}

TEST_F(EditingTest, PathsThatLeadNowhereChangeNothing) {
    EXPECT_FALSE(document->propertyListNodeAtIndexPath({}));
    EXPECT_FALSE(document->propertyListNodeAtIndexPath({1}));
    EXPECT_FALSE(document->propertyListNodeAtIndexPath({0, 9}));
    EXPECT_FALSE(document->propertyListNodeAtIndexPath({0, 0, 0}));
    EXPECT_EQ(document->propertyListNodeAtIndexPath({0, 2, 1})->key(), "y");

    auto leaf = TRVPropertyListNode::initWithPropertyList(PlistValue::integer(1));
    EXPECT_FALSE(document->setValue(PlistValue::string("k"), "key", {0, 9}));
    EXPECT_FALSE(document->removeSubtreeFromPropertyListAtIndexPath({0, 9}));
    EXPECT_FALSE(document->removeSubtreeFromPropertyListAtIndexPath({0, 0, 0}));
    EXPECT_FALSE(document->addSubtree(leaf, {0, 9, 0}, std::nullopt));
    EXPECT_FALSE(document->addSubtree(leaf, {0, 0, 0}, std::nullopt));  // into a leaf
    EXPECT_FALSE(document->addSubtree(leaf, {0, 4}, std::nullopt));     // beyond the end

    LogCapture log;
    EXPECT_FALSE(document->setValue(PlistValue::string("k"), "", {0, 0}));
    EXPECT_FALSE(document->removeSubtreeFromPropertyListAtIndexPath({}));
    EXPECT_FALSE(document->addSubtree(nullptr, {0, 0}, std::nullopt));
    EXPECT_EQ(log.texts(), std::vector<std::string>(3, "TRVPropertyListDocument.cpp: parameters invalid"));
    document->endUndoGrouping();
    EXPECT_EQ(document->undoManager()->count(), 0);
    EXPECT_TRUE(isEqualInOrder(values(), kRoot));
}

TEST_F(EditingTest, PastingNeedsARootRoomAndAPropertyListOnThePasteboard) {
    EXPECT_FALSE(document->canPaste());  // the pasteboard is empty
    document->propertyListNodeAtIndexPath({0, 2})->writeToPasteboard(pasteboard);
    EXPECT_TRUE(document->canPaste());
    window->canAddValue = false;
    EXPECT_FALSE(document->canPaste());
    window->canAddValue = true;
    document->replaceEntirePropertyListByNewRootNode(nullptr);
    EXPECT_FALSE(document->canPaste());
    document->endUndoGrouping();
    document->undoManager()->undo();
    pasteboard.declareTypes({kPasteboardTypeString});
    pasteboard.setString("not a <property list", kPasteboardTypeString);
    EXPECT_FALSE(document->canPaste());
}

TEST_F(EditingTest, SelectingATopLevelEntryByKey) {
    document->selectTopLevelEntryWithDictionaryKey("gamma");
    EXPECT_EQ(window->selection, (PropertyListDocumentWindow::IndexPath{0, 2}));
    document->selectTopLevelEntryWithDictionaryKey("x");  // not at the top level
    document->selectTopLevelEntryWithDictionaryKey("");
    EXPECT_EQ(window->selection, (PropertyListDocumentWindow::IndexPath{0, 2}));
    // Not shown by the outline (filtered out, say): the selection stays.
    window->arrangedIndexPath = nullptr;
    document->selectTopLevelEntryWithDictionaryKey("alpha");
    EXPECT_EQ(window->selection, (PropertyListDocumentWindow::IndexPath{0, 2}));
}

TEST_F(EditingTest, ReadingAgainEmptiesTheUndoHistoryAndTheRefreshMark) {
    const fs::path path = dir / "a.plist";
    writePlistFile(path, kRoot);
    TRVPropertyListDocument* opened = open(path);
    ASSERT_TRUE(opened);
    opened->removeSubtreeFromPropertyListAtIndexPath({0, 0});
    opened->setShouldBeRefreshed(true);
    TRVError error;
    ASSERT_TRUE(opened->revertToContentsOfURL(path, opened->fileType(), &error)) << error.description();
    EXPECT_EQ(opened->undoManager()->count(), 0);
    EXPECT_FALSE(opened->isDocumentEdited());
    EXPECT_FALSE(opened->shouldBeRefreshed());
    EXPECT_EQ(childKeys(*opened->propertyListRoot()), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    // Edits after it are recorded as ever.
    opened->removeSubtreeFromPropertyListAtIndexPath({0, 0});
    opened->endUndoGrouping();
    EXPECT_EQ(opened->undoManager()->count(), 1);
}

TEST_F(EditingTest, NeighbouringAdditionsAreUndoneAsOneRemovalOfTheirRange) {
    // How many entries went, and in how many announcements, while the undo ran.
    struct Removal {
        std::uint64_t index;
        std::uint64_t count;
    };
    struct Case {
        const char* name;
        bool array;
        std::vector<std::uint64_t> positions;  // where each new entry goes, in order
        std::size_t announcements;             // of the undo
    };
    const std::vector<Case> cases = {
        {"appended one after another", false, {3, 4, 5, 6}, 1},
        {"each put in front of the last", false, {1, 1, 1, 1}, 1},
        {"array, in the middle", true, {1, 2, 3}, 1},
        {"apart from each other", true, {0, 2, 4}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRVPropertyListDocument* d = documentWithRoot(
            c.array ? PlistValue::array({PlistValue::integer(1), PlistValue::integer(2), PlistValue::integer(3)})
                    : kRoot);
        const PlistValue before = d->propertyListRoot()->propertyListRepresentation();
        d->beginUndoGrouping(QStringLiteral("Paste"));
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            ASSERT_TRUE(d->addSubtree(TRVPropertyListNode::initWithPropertyList(PlistValue::integer(100 + i)),
                                      {0, c.positions[i]}, "new " + std::to_string(i)));
        d->endUndoGrouping();
        const PlistValue after = d->propertyListRoot()->propertyListRepresentation();

        std::vector<Removal> removals;
        auto subscription = NotificationCenter::defaultCenter().addObserver<TRVPropertyListNodeChildrenWillChangeNotification>(
            [&](const TRVPropertyListNodeChildrenWillChangeNotification& n) {
                if (n.kind == TRVKeyValueChangeKind::Removal)
                    removals.push_back({n.index.value_or(~0ull), n.count});
            });
        d->undoManager()->undo();
        EXPECT_TRUE(isEqualInOrder(d->propertyListRoot()->propertyListRepresentation(), before));
        EXPECT_EQ(removals.size(), c.announcements);
        std::uint64_t removed = 0;
        for (const Removal& r : removals)
            removed += r.count;
        EXPECT_EQ(removed, c.positions.size());
        EXPECT_EQ(d->undoManager()->count(), 1);

        // Redo puts every entry back where it was, under its key; the next undo is a range again.
        d->undoManager()->redo();
        EXPECT_TRUE(isEqualInOrder(d->propertyListRoot()->propertyListRepresentation(), after));
        removals.clear();
        d->undoManager()->undo();
        EXPECT_TRUE(isEqualInOrder(d->propertyListRoot()->propertyListRepresentation(), before));
        EXPECT_EQ(removals.size(), c.announcements);
    }
}

TEST_F(EditingTest, RemovingARangeOfChildren) {
    TRVPropertyListNode& root = *document->propertyListRoot();
    // Ranges that reach past the end, or hold nothing, change nothing.
    for (auto [first, count] : {std::pair<std::uint64_t, std::uint64_t>{2, 2}, {4, 1}, {0, 0}, {1, ~0ull}}) {
        EXPECT_FALSE(document->removeSubtreesFromPropertyListInRange({0}, first, count));
        root.removeObjectsFromChildrenInRange(first, count);
        EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    }
    ASSERT_TRUE(document->removeSubtreesFromPropertyListInRange({0}, 0, 2));
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"gamma"}));
    document->endUndoGrouping();
    // The keys are free again for new entries.
    ASSERT_TRUE(document->addSubtree(TRVPropertyListNode::initWithPropertyList(PlistValue::integer(7)), {0, 0},
                                     std::string("alpha")));
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"alpha", "gamma"}));
    undo();
    EXPECT_EQ(topKeys(), (std::vector<std::string>{"gamma"}));
    undo();
    EXPECT_TRUE(isEqualInOrder(values(), kRoot));
    EXPECT_EQ(document->propertyListNodeAtIndexPath({0, 1})->parent(), &root);
}
