#pragma once
// Writes one file with administrator rights through our authorising helper, orvendal-authopen,
// which takes the file's new contents on its standard input. The helper runs through pkexec when
// this process is not root, and directly when it is.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TRVTaskExecutor.h"

namespace orv {

class TRVPrivilegedFileWriter : public TRVTaskExecutorDelegate {
public:
    enum class Elevation {
        Automatic,  // pkexec unless this process is root
        Pkexec,
        Direct,
    };
    struct Configuration {
        std::filesystem::path toolPath;  // empty: locateTool()
        Elevation elevation = Elevation::Automatic;
        std::filesystem::path pkexecPath = "/usr/bin/pkexec";
    };

    // What init() uses; the front ends set it from their options, tests point it at stand-ins.
    static Configuration configuration();
    // Returns the previous configuration.
    static Configuration setConfiguration(Configuration configuration);
    // The helper named by ORVENDAL_AUTHOPEN, else the first of orvendal-authopen next to the
    // running program, in ../libexec from it, and in the installation's libexec folder; empty
    // when there is none.
    static std::filesystem::path locateTool();

    // No writer (and an error logged) when the tool, or pkexec where it is needed, is missing.
    static std::unique_ptr<TRVPrivilegedFileWriter> init();
    static std::unique_ptr<TRVPrivilegedFileWriter> init(const Configuration& configuration);

    const std::filesystem::path& fileURL() const { return fileURL_; }
    void setFileURL(std::filesystem::path url) { fileURL_ = std::move(url); }
    const std::optional<std::string>& fileContents() const { return fileContents_; }
    void setFileContents(std::string contents) { fileContents_ = std::move(contents); }

    // Writes fileContents into the file at fileURL; true on success. fileContents is cleared
    // whatever the outcome.
    bool updateFile();

    const std::filesystem::path& toolPath() const { return tool_; }
    bool usesPkexec() const { return pkexec_.has_value(); }

    void receiveTaskOutput(std::string_view data, bool isError) override;
    void taskDidLaunch(TRVTaskExecutor& executor) override;

private:
    TRVPrivilegedFileWriter(std::filesystem::path tool, std::optional<std::filesystem::path> pkexec)
        : tool_(std::move(tool)), pkexec_(std::move(pkexec)) {}

    std::filesystem::path tool_;
    std::optional<std::filesystem::path> pkexec_;
    std::filesystem::path fileURL_;
    std::optional<std::string> fileContents_;
    bool inputComplete_ = false;
};

}  // namespace orv
