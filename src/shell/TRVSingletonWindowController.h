#pragma once
// The base of the windows of which there is never more than one: every concrete class has exactly
// one shared controller, made on first demand and kept for the life of the process (closing the
// window only hides it). A controller loads the window definition named after its class, and
// every other way of making one is refused. At launch the session brings a window back through
// its class's restoreWindowWithIdentifier.
//
// A concrete class T provides, as class operations:
//   static T* sharedController()                { return sharedInstance<T>(); }
//   static QString windowRestorationIdentifier() (when it differs from the class name)
//   static void restoreWindowWithIdentifier(...) { restoreWindowOfClass<T>(...); }
// and overrides loadWindowDefinition() to build its window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/TRVError.h"

namespace orv {

class TRVSingletonWindowController : public QObject {
    Q_OBJECT
public:
    ~TRVSingletonWindowController() override;

    // ---- class operations of the base ----

    // Not overridden: one error line and no controller.
    static TRVSingletonWindowController* sharedController();
    static QString windowRestorationIdentifier() { return QStringLiteral("TRVSingletonWindowController"); }
    using RestoreCompletion = std::function<void(QWidget* window, const std::optional<TRVError>& error)>;

    // The class name without its namespace: the window definition's name of every class.
    static QString plainClassName(const QMetaObject& metaObject);
    template <class T>
    static QString defaultWindowNibName() {
        return plainClassName(T::staticMetaObject);
    }

    // The refused ways of making a controller. Each logs the rejection and gives no controller,
    // except initWithWindow, which logs it for a given window and still makes one with it.
    template <class T>
    static std::unique_ptr<T> initWithWindowNibName(const QString& name) {
        return initWithWindowNibName<T>(name, nullptr, "initWithWindowNibName:");
    }
    template <class T>
    static std::unique_ptr<T> initWithWindowNibName(const QString& name, QObject* owner) {
        return initWithWindowNibName<T>(name, owner, "initWithWindowNibName:owner:");
    }
    template <class T>
    static std::unique_ptr<T> initWithWindowNibPath(const QString&, QObject*) {
        rejectWindowSpecificInitializationForSelector(plainClassName(T::staticMetaObject),
                                                      "initWithWindowNibPath:owner:");
        return nullptr;
    }
    template <class T>
    static std::unique_ptr<T> initWithWindow(QWidget* window) {
        if (window)
            rejectWindowSpecificInitializationForSelector(plainClassName(T::staticMetaObject), "initWithWindow:");
        return std::unique_ptr<T>(new T(window));
    }
    // Logs the rejection of the named way of making a controller; gives no controller.
    static std::nullptr_t rejectWindowSpecificInitializationForSelector(const QString& className, const char* selector);

    // Every shared controller made so far, in the order they were made.
    static const std::vector<TRVSingletonWindowController*>& sharedControllers();

    // The classes the application can show and restore by name. Layers above the shell register
    // theirs, so that the application's menu commands and the session reach them.
    template <class T>
    static void registerWindowClass() {
        registerWindowClass(plainClassName(T::staticMetaObject),
                            WindowClass{[] { return static_cast<TRVSingletonWindowController*>(T::sharedController()); },
                                        &T::restoreWindowWithIdentifier});
    }
    // The shared controller of a registered class (made on demand); none when not registered.
    static TRVSingletonWindowController* sharedControllerOfClass(const QString& className);
    static bool isWindowClassRegistered(const QString& className);
    // Restores through the registered class; unknown classes get the delegate's error 9200.
    static void restoreWindowOfRegisteredClass(const QString& className, const QString& identifier,
                                               const QVariantMap& state, const RestoreCompletion& completion);

    // ---- instance ----

    QWidget* window() const { return window_; }
    bool isWindowVisible() const;
    virtual void showWindow();
    // The identifier of the controller's class (the window carries it as its object name).
    virtual QString restorationIdentifier() const = 0;
    virtual void encodeRestorableState(QVariantMap& state) const;
    virtual void restoreState(const QVariantMap& state);

protected:
    // init: the window definition is loaded by the subclass's constructor through loadWindow().
    TRVSingletonWindowController();
    // initWithWindow: with that window instead of a loaded one (none: load as usual).
    explicit TRVSingletonWindowController(QWidget* window);

    // Builds the class's window definition; called once by loadWindow.
    virtual QWidget* loadWindowDefinition() = 0;
    virtual void windowDidLoad() {}
    // Loads the window unless one was given, names it and calls windowDidLoad.
    void loadWindow();

    template <class T>
    static T* sharedInstance() {
        // Filled once, never cleared: the controller lives as long as the process.
        static T* slot = nullptr;
        if (!slot) {
            slot = new T();
            noteSharedController(slot);
        }
        return slot;
    }

    template <class T>
    static void restoreWindowOfClass(const QString& identifier, const QVariantMap& state,
                                     const RestoreCompletion& completion) {
        if (identifier == T::windowRestorationIdentifier()) {
            T* controller = T::sharedController();
            if (!controller) {
                completion(nullptr, resumeFailureError());
                return;
            }
            controller->restoreState(state);
            completion(controller->window(), std::nullopt);
        } else {
            completion(nullptr, resumeFailureError());
        }
    }
    static TRVError resumeFailureError();

private:
    struct WindowClass {
        std::function<TRVSingletonWindowController*()> sharedController;
        std::function<void(const QString&, const QVariantMap&, const RestoreCompletion&)> restore;
    };
    static void registerWindowClass(const QString& className, WindowClass windowClass);

    template <class T>
    static std::unique_ptr<T> initWithWindowNibName(const QString& name, QObject*, const char* selector) {
        if (name != defaultWindowNibName<T>()) {
            rejectWindowSpecificInitializationForSelector(plainClassName(T::staticMetaObject), selector);
            return nullptr;
        }
        return std::unique_ptr<T>(new T());
    }
    static void noteSharedController(TRVSingletonWindowController* controller);

    QPointer<QWidget> window_;
    bool windowGiven_ = false;
};

}  // namespace orv
