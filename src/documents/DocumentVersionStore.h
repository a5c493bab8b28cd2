#pragma once
// Earlier versions of document files, kept in the application's data folder: the bytes of a
// file as it was opened (before the first change, so before any autosave in place), as it was
// last saved on purpose, and as it was before the user reverted it. Autosave in place writes
// over the file and ends the undo history; these versions are what make that safe.
//
// Each file gets a folder named after a hash of its path, holding its path and at most the
// three versions, so the store never keeps more than three versions per file. Folders left
// alone for a month go, and so do the oldest beyond a few hundred files.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

class DocumentVersionStore {
public:
    enum class Version { LastOpened, LastSaved, BeforeRevert };

    static constexpr int kKeptDays = 30;
    static constexpr std::size_t kMaximumFiles = 200;

    // Removes what is beyond the limits before anything is kept.
    explicit DocumentVersionStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    // Replaces the kept version of the file; false (logged) when it could not be written.
    bool keep(const std::filesystem::path& file, Version version, std::string_view bytes);
    std::optional<std::string> bytes(const std::filesystem::path& file, Version version) const;
    bool has(const std::filesystem::path& file, Version version) const;
    void forget(const std::filesystem::path& file);

private:
    std::filesystem::path folderFor(const std::filesystem::path& file) const;
    void cleanUp();

    std::filesystem::path folder_;
};

}  // namespace orv
