// The stand-in's reading of pipeline text against GStreamer's own gst-launch-1.0 (Debian's gstreamer1.0-tools): the
// same arguments go to both, and the file each would open, or the error each reports, must agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline.h"
#include "support/posix_program.h"

namespace {

const char kSink[] = "filesink";
const char kSinkLocation[] = "location=/dev/null";

// Runs the real launcher with `arguments` and returns what it printed on both streams.
std::string RunLauncher(const std::string& launcher, const std::vector<std::string>& arguments) {
    const ProgramRun run = RunProgram(launcher, arguments, true);
    return run.started ? run.output : "spawn failed";
}

// What the real launcher made of the source's location: the file it could not find, or its pipeline error.
std::string LauncherVerdict(const std::string& output) {
    const std::string missing = "No such file \"";
    const size_t at = output.find(missing);
    if (at != std::string::npos) {
        const size_t lineEnd = output.find('\n', at);
        const size_t close = output.rfind('"', lineEnd);
        return "file: " + output.substr(at + missing.size(), close - at - missing.size());
    }
    if (output.find("No file name specified for reading.") != std::string::npos)
        return "no file name";
    const std::string warning = "WARNING: erroneous pipeline: ";
    const size_t warned = output.find(warning);
    if (warned != std::string::npos)
        return "error: " + output.substr(warned + warning.size(), output.find('\n', warned) - warned - warning.size());
    return "unexpected output: " + output;
}

std::string StandInVerdict(const std::vector<std::string>& arguments) {
    const stand_in::ParseResult parsed = stand_in::ParsePipeline(stand_in::JoinArguments(arguments));
    if (!parsed.error.empty())
        return "error: " + parsed.error;
    for (const auto& element : parsed.pipeline.elements) {
        if (element.factory != "filesrc")
            continue;
        const std::string* location = element.Property("location");
        return !location || location->empty() ? "no file name" : "file: " + *location;
    }
    return "no filesrc";
}

// Each row is the arguments the launcher receives between "filesrc" and "! filesink location=/dev/null", as the
// Windows argument rules leave them (a C++ literal: "\\" is one backslash).
const std::vector<std::vector<std::string>> kLocations = {
    {"location=/tmp/a dir/my movie.ac3"},
    {"location=C:\\\\Rips\\\\movie.thd"},
    {"location=C:\\Rips\\movie.thd"},
    {"location=\"C:\\\\Rips\\\\my movie.thd\""},
    {"location=D:\\\\my.folder\\\\..\\\\a.b.c"},
    {"location=a.b"},
    {"location=.hidden/..."},
    {"location=\\\\\\\\server\\\\share\\\\x.thd"},
    {"location=\"\\\\\\\\server\\\\share\\\\my folder\\\\x.thd\""},
    {"location=C:\\\\Rips\\\\"},
    {"location=C:\\\\Rips\\"},
    {"location=a\\"},
    {"location=a\\ b"},
    {"location=\"C:\\\\Rips\\\\\""},
    {"location=\"q v\""},
    {"location=\" x \""},
    {"location='single q'"},
    {"location=a\"b c\"d"},
    {"location=\"a\\\"b\""},
    {"location=\\\"x\\\""},
    {"location=\"\\\"a b\\\"\""},
    {"location=\"\\\"\\101\\\"\""},
    {"location=\\\"a\\\"b\\\""},
    {"location=\\\""},
    {"location=\""},
    {"location=\"\""},
    {"location=\"unterminated"},
    {"location=\"a\"b\""},
    {"location=NULL"},
    {"location=a", "b"},
    {"location=a\tb"},
    {"location=a!b.thd"},
    {"location=a,b;c=d.thd"},
    {"location=C:\\\\Program Files (x86)\\\\a&b%20.thd"},
    {"location=/tmp/\xE7\x94\xB5\xE5\xBD\xB1/\xE5\xBD\xB1\xE7\x89\x87.thd"},
    {"location=C:\\\\Users\\\\Zo\xC3\xAB\\\\film.ec3"},
    {"location=\xF0\x9F\x98\x80.ac3"},
    {"location=\"\xE9\x9F\xB3 \xE4\xB9\x90\""},
    {"location=x", "name=src"},
    {"name=src", "location=\\\""},
    {"loc=x"},
    {"location", "=", "spaced"},
};

TEST(StandInAgainstTheLauncher, LocationsReadAlike) {
    const std::string launcher = FindOnPath("gst-launch-1.0");
    if (launcher.empty())
        GTEST_SKIP() << "gst-launch-1.0 is not installed (Debian's gstreamer1.0-tools); nothing to compare with";
    for (const auto& location : kLocations) {
        std::vector<std::string> arguments = {"filesrc"};
        arguments.insert(arguments.end(), location.begin(), location.end());
        arguments.insert(arguments.end(), {"!", kSink, kSinkLocation});
        std::string shown;
        for (const auto& argument : location)
            shown += "[" + argument + "] ";
        SCOPED_TRACE(shown);
        const std::string expected = LauncherVerdict(RunLauncher(launcher, arguments));
        ASSERT_EQ(expected.rfind("unexpected output", 0), std::string::npos) << expected;
        EXPECT_EQ(StandInVerdict(arguments), expected);
    }
}

} // namespace
