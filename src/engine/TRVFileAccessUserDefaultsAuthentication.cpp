// The authorised write: a preference file that the plain write may not change is written through
// the privileged file writer, which asks for an administrator's authorisation.

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// The error codes are those of macOS, which callers and stored records know (on Linux 45 is
// another error); the texts are ours.
constexpr long long kPOSIXOperationNotSupported = 45;
constexpr long long kPOSIXInvalidArgument = 22;
constexpr long long kPOSIXInputOutputError = 5;

TRVError posixError(long long code, const fs::path& file, std::string description) {
    TRVError e{kPOSIXErrorDomain, code, {}};
    e.userInfo[kLocalizedDescriptionKey] = std::move(description);
    if (!file.empty())
        e.userInfo[kFilePathKey] = file.string();
    return e;
}

std::string quoted(const fs::path& file) { return "\u201C" + file.filename().string() + "\u201D"; }

}  // namespace

bool TRVFileAccessUserDefaults::isSupportingAuthenticatedWrites() const {
    return !config_.isRunningInSandbox || !config_.isRunningInSandbox();
}

std::optional<TRVError> TRVFileAccessUserDefaults::saveByAuthenticatedWritePersistentValuesForCacheEntry(
    PreferenceCacheEntry& entry) {
    auto writer = config_.makePrivilegedFileWriter ? config_.makePrivilegedFileWriter() : nullptr;
    if (!writer)
        return posixError(kPOSIXOperationNotSupported, entry.fileURL,
                          "Writing with administrator rights is not supported here: the authorising helper "
                          "orvendal-authopen is missing.");
    if (entry.fileURL.empty()) {
        Log::fault("TRVFileAccessUserDefaultsAuthentication.cpp: received bad cache entry");
        return posixError(kPOSIXInvalidArgument, entry.fileURL, "The preference file has no name.");
    }

    // The same lock and merge as the plain save, held until the helper has written: a change
    // another program makes while the user authorises would otherwise be written over.
    std::optional<FolderLock> lock;
    if (auto destination = effectiveDestinationURLForWriteOperationAtURL(entry.fileURL)) {
        lock.emplace(destination->parent_path());
        if (!lock->held() && lock->result().errnoValue == 0)
            return posixError(kPOSIXInputOutputError, entry.fileURL, lock->result().message);
    }
    FileRead current = readPreferenceFile(entry.fileURL);
    if (current.failure && !entry.replaceUnreadable)
        return posixError(kPOSIXInputOutputError, entry.fileURL,
                          "The file " + quoted(entry.fileURL) + " could not be read (" + *current.failure +
                              "), so it was left as it is.");
    if (!entry.pendingReplacesAll)
        entry.values = withPendingChanges(entry, std::move(current.values));

    // No values are written as an empty dictionary: this path never deletes the file.
    const PlistValue values = PlistValue::dictionary(entry.values ? *entry.values : PlistDictionary());
    TRVError serializationError;
    auto bytes =
        TRVPropertyListSerialization::dataWithPropertyList(values, TRVPropertyListFormat::Binary, &serializationError);
    if (!bytes) {
        if (!serializationError.domain.empty())
            return serializationError;
        return posixError(kPOSIXInvalidArgument, entry.fileURL,
                          "The values of " + quoted(entry.fileURL) + " cannot be written as a property list.");
    }

    // On this system the address as it is: the helper itself writes a linked file at its
    // target. In another system's tree the links are resolved here, inside the tree.
    fs::path address = entry.fileURL;
    if (config_.tree.confinesLinks) {
        auto destination = effectiveDestinationURLForWriteOperationAtURL(entry.fileURL);
        if (!destination)
            return posixError(kPOSIXInvalidArgument, entry.fileURL,
                              "The file " + quoted(entry.fileURL) + " is a symbolic link that leads out of the tree.");
        address = *destination;
    }
    writer->setFileURL(address);
    writer->setFileContents(std::move(*bytes));
    if (!writer->updateFile())
        return posixError(kPOSIXInputOutputError, entry.fileURL,
                          "The file " + quoted(entry.fileURL) +
                              " could not be written with administrator rights: the authorisation was refused or "
                              "the authorising helper failed.");

    if (auto date = preferenceFileModificationDate(entry.fileURL)) {
        entry.timeStamp = date->modified;
        entry.fileIdentity = date->identity;
    } else {
        entry.fileIdentity.reset();
    }
    entry.dirty = false;
    entry.readFailure.reset();
    entry.replaceUnreadable = false;
    entry.pendingChanges.clear();
    entry.pendingReplacesAll = false;
    return std::nullopt;
}

}  // namespace orv
