// The command line of the real program: what ends it before the start-up, what --help prints,
// and that the man page lists the very options the program takes.
#include "mainwin/command_line.h"
#include "program/start_arguments.h"
#include "tests/app/app_run.h"

#include <fstream>
#include <sstream>

namespace ravlet_test {
namespace {

// --help starts stdout with this line, and a mistake puts it on stderr. Stderr is compared whole,
// so one more byte there fails, while on stdout other lines may follow.
const char* const k_usage =
    "Usage: ravlet [--minimized] [--hotkey KEY] [--backend NAME] [--pause | --resume] [--help] [--version]\n";

struct EarlyEnd {
    std::vector<std::string> arguments;
    int status;
    const char* out_starts;  // what stdout begins with
    const char* err;         // all of stderr
};

// AppRun is already a ::testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class CommandLine : public AppRun, public ::testing::WithParamInterface<EarlyEnd> {};

// clang-format off
const EarlyEnd k_early_ends[] = {
    // arguments                        status  stdout begins          stderr
    {{"--help"},                        0,      k_usage,               ""},
    {{"--version"},                     0,      "ravlet " RAVLET_VERSION "\n", ""},
    {{"--minimized", "--help"},         0,      k_usage,               ""},
    {{"--bogus"},                       2,      "",                    k_usage},
    {{"-m"},                            2,      "",                    k_usage},
    {{"stray"},                         2,      "",                    k_usage},
    {{"--minimized", "stray"},          2,      "",                    k_usage},
    {{"--hotkey"},                      2,      "",                    k_usage},
    {{"--backend", "mir"},              2,      "",                    k_usage},
    {{"--help=x"},                      2,      "",                    k_usage},
    {{"--pause", "--resume"},           2,      "",                    k_usage},
};
// clang-format on

TEST_P(CommandLine, EndsBeforeTheStartUpWithItsStatus)
{
    const EarlyEnd& c = GetParam();
    bool started = false;
    // A step runs when the program waits for input, so started stays false when the arguments
    // alone end the run. quit() serves the failing case: a program that does start is ended, and
    // the last expectation reports it.
    then([&] {
        started = true;
        quit();
    });
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = run(c.arguments);
    // Both captures end before the first expectation, so that failure messages reach the test's
    // own output.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    // substr clips to what there is, so an output shorter than the expected beginning compares
    // unequal and does not throw.
    EXPECT_EQ(out.substr(0, std::string(c.out_starts).size()), c.out_starts) << out;
    EXPECT_EQ(err, c.err);
    EXPECT_FALSE(started) << "the window system started";
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(k_early_ends));

TEST_F(AppRun, MinimizedAndHotkeyOptionsStartTheProgramAsUsual)
{
    then([&] {
        EXPECT_NE(main_frame(), NULLHANDLE);
        quit();
    });
    EXPECT_EQ(run({"--minimized", "--hotkey", "Super+V"}), 0);
}

// The launcher and the program's front read a start as the program does: an argument vector is a
// start to all three or to none (an abbreviation getopt accepts was once a start to the program
// alone, which then missed the front's early clipboard read).
TEST(CommandLineGrammar, TheLauncherAndTheFrontTakeTheSameStartsAsTheProgram)
{
    // clang-format off
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--minimized"}, {"--min"}, {"--m"}, {"--minimized", "--min"}, {"--hotkey", "Super+V"},
        {"--hot=Super+V"}, {"--hotkey=Super+V", "--backend", "x11"}, {"--back", "wayland"}, {"--backend=x11"},
        {"--backend", "mir"}, {"--backend"}, {"--help"}, {"--he"}, {"--version"}, {"--v"}, {"--bogus"},
        {"-m"}, {"stray"}, {"--minimized", "stray"}, {"--", "--minimized"}, {"--minimized", "--"},
        {"--minimized=yes"}, {"--hotkey"}, {"--pause"}, {"--pa"}, {"--resume"}, {"--minimized", "--pause"},
        {"--pause", "--resume"}, {"--resume", "--pause"}, {"--pause=yes"},
    };
    // clang-format on
    for (const auto& arguments : cases) {
        std::vector<std::string> words{"ravlet"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // The pointers are taken once words has its final size, since a later insert could move
        // the strings. The closing nullptr is not counted: {"--hotkey", "Super+V"} gives argc 3
        // and four pointers.
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(words.size());
        // getopt keeps its position for the whole process. start_arguments leaves optind at 0, so
        // the program's reading of the same argv, next, begins at the first argument again.
        const bool front_starts = pm::start_arguments(argc, argv.data()).start;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // -1 lets the start go on; --help, for one, gives 0 instead. What is printed on the way is
        // captured and dropped.
        const bool program_starts = command_line_start(argc, argv.data()) == -1;
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        std::string shown;
        for (const std::string& a : arguments)
            shown += a + " ";
        EXPECT_EQ(front_starts, program_starts) << "ravlet " << shown;
    }
}

TEST(CommandLineHelp, ListsEveryOptionWithItsArgumentAndDescription)
{
    ::testing::internal::CaptureStdout();
    char name[] = "ravlet";
    char help[] = "--help";
    char* argv[] = {name, help, nullptr};
    ASSERT_EQ(command_line_start(2, argv), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    for (std::size_t i = 0; i < k_command_line_option_count; ++i) {
        const CommandLineOption& o = k_command_line_options[i];
        // The left column is 14 characters wide: "--hotkey KEY" has 12 and gets two spaces,
        // "--backend NAME" fills it exactly. resize would cut a longer one, so such an option
        // needs a wider column here.
        std::string left = std::string("--") + o.name + (o.argument ? std::string(" ") + o.argument : "");
        left.resize(14, ' ');
        EXPECT_NE(out.find("\n  " + left + " " + o.help + "\n"), std::string::npos) << o.name << " in\n" << out;
    }
}

// One option as the man page's OPTIONS section gives it: "--name ARG" and its first paragraph.
struct ManOption {
    std::string tag;
    std::string text;
    bool operator==(const ManOption&) const = default;
};

// The tag line of a .TP entry ('.B \-\-help', '.BI \-\-hotkey " KEY"') as "--help", "--hotkey KEY".
std::string man_tag(std::string line)
{
    // Drops the macro name. In a line without a space find gives npos, npos + 1 is 0, and the
    // whole line is kept.
    line = line.substr(line.find(' ') + 1);
    std::string tag;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "\\-") == 0) {
            tag += '-';
            ++i;
        } else if (line[i] == '"') {
            continue;
        } else if (line[i] != ' ' || (!tag.empty() && tag.back() != ' ')) {
            // A space is taken only after a character that is not one. In '\-\-hotkey " KEY"' the
            // space before the quote is kept, the quote dropped, and the space inside it skipped,
            // which leaves "--hotkey KEY".
            tag += line[i];
        }
    }
    return tag;
}

std::vector<ManOption> man_page_options()
{
    std::ifstream in(RAVLET_MAN_PAGE);
    std::vector<ManOption> options;
    std::string line;
    bool in_section = false;
    bool want_tag = false;
    bool in_text = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH", 0) == 0) {
            in_section = line == ".SH OPTIONS";
            continue;
        }
        if (!in_section)
            continue;
        if (line == ".TP") {
            want_tag = true;
            in_text = false;
        } else if (want_tag) {
            options.push_back({man_tag(line), {}});
            want_tag = false;
            in_text = true;
        } else if (line.rfind(".", 0) == 0) {
            // Another macro line ends the first paragraph; plain lines after it are passed over
            // until the next .TP.
            in_text = false;
        } else if (in_text) {
            std::string& text = options.back().text;
            // Lines wrapped in the page are joined by one space, to equal the one-line help text.
            // Escapes are not undone here as they are in the tag. options.back() exists, since
            // in_text is set only after a push_back.
            text += (text.empty() ? "" : " ") + line;
        }
    }
    return options;
}

TEST(CommandLineManPage, OptionsSectionListsTheProgramsOptionsInOrder)
{
    std::vector<ManOption> expected;
    for (std::size_t i = 0; i < k_command_line_option_count; ++i) {
        const CommandLineOption& o = k_command_line_options[i];
        expected.push_back({std::string("--") + o.name + (o.argument ? std::string(" ") + o.argument : ""), o.help});
    }
    const std::vector<ManOption> found = man_page_options();
    // Stops the test on a difference in length, because the loop uses found's index on expected
    // too.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].tag, expected[i].tag);
        EXPECT_EQ(found[i].text, expected[i].text) << expected[i].tag;
    }
}

}  // namespace
}  // namespace ravlet_test
