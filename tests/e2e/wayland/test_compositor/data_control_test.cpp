// The Wayland clipboard over ext-data-control, which no compositor in Debian 12 offers, on the
// tests' own compositor: copies are captured, published text reaches a reader byte for byte, the
// password managers' hint keeps a text unread, misbehaving owners cost neither the connection
// nor the next copy, and an owner's text stays pasteable after it ends. With both protocols
// offered ext is the one bound, and the wlroots one alone still works.
//
// The clipboard runs in a host of the test's own (as the driver runs it, without windows), so
// that publishing stands for Copy and Edit; owners and readers are a purpose-written client.
#include "tests/e2e/wayland/test_compositor/clipboard_host.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>

namespace e2e {
namespace {

// The compositor in one of its modes, in a folder of its own.
class TestCompositor {
public:
    explicit TestCompositor(const std::string& mode)
    {
        char tmpl[] = "/tmp/ravlet-compositor-XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        m_dir = tmpl;
        m_log = m_dir + "/compositor.log";
        SpawnOptions options;
        options.env = {{"XDG_RUNTIME_DIR", m_dir}};
        options.stdout_path = m_log;
        m_process = ChildProcess::spawn({TEST_COMPOSITOR, mode, "wayland-test"}, options);
        wait_until([&] { return log().find("ready") != std::string::npos || !m_process.running(); });
    }
    ~TestCompositor()
    {
        m_process.stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    bool ok() const { return !m_dir.empty() && m_process.running(); }
    std::string socket() const { return m_dir + "/wayland-test"; }
    // What it logged: "ready", then "bound INTERFACE VERSION" per manager bound.
    std::string log() const { return read_file(m_log); }

    // Starts a clipboard client of the test's own; its stdout goes to `out`.
    ChildProcess peer(const std::vector<std::string>& args, const std::string& out)
    {
        SpawnOptions options;
        options.env = {{"WAYLAND_DISPLAY", socket()}, {"XDG_RUNTIME_DIR", m_dir}};
        options.stdout_path = out;
        std::vector<std::string> argv = {DATA_CONTROL_PEER};
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess::spawn(argv, options);
    }

private:
    std::string m_dir;
    std::string m_log;
    ChildProcess m_process;
};

struct Mode {
    const char* mode;
    const char* bound;      // the manager the clipboard must bind, at its version
    const char* not_bound;  // one it must not bind
};
void PrintTo(const Mode& m, std::ostream* out) { *out << m.mode; }

const Mode k_ext = {"ext", "bound ext_data_control_manager_v1 1", "zwlr_data_control_manager_v1"};

class DataControl : public ::testing::Test {
protected:
    void start(const Mode& mode)
    {
        compositor = std::make_unique<TestCompositor>(mode.mode);
        ASSERT_TRUE(compositor->ok()) << "the test compositor did not start";
        host = std::make_unique<ClipboardHost>(compositor->socket());
        ASSERT_TRUE(host->ok()) << "the clipboard did not start";
    }
    void TearDown() override
    {
        peers.clear();
        host.reset();
        compositor.reset();
    }

    std::string out_path(const std::string& name) { return test_output_dir() + "/" + name + ".out"; }

    // An owner of the selection; its log is peer_log(name).
    ChildProcess& owner(const std::string& name, const std::string& mode, const std::string& text)
    {
        peers.push_back(compositor->peer({mode, text}, out_path(name)));
        return peers.back();
    }
    std::string peer_log(const std::string& name) { return read_file(test_output_dir() + "/" + name + ".out"); }

    // An ordinary copy by a new owner; true once the clipboard reported exactly that text.
    bool captured(const std::string& name, const std::string& text)
    {
        const std::size_t from = host->changes().size();
        owner(name, "copy", text);
        return host->pump_until([&] {
            const auto& c = host->changes();
            return std::any_of(c.begin() + static_cast<std::ptrdiff_t>(from), c.end(),
                               [&](const auto& change) { return change && *change == text; });
        });
    }

    // What a reader gets from the selection while the clipboard keeps serving; nothing when the
    // reader failed (3: the selection is empty).
    std::optional<std::string> paste(int* exit_code = nullptr)
    {
        static int count = 0;
        const std::string name = "paste-" + std::to_string(++count);
        ChildProcess reader = compositor->peer({"paste"}, out_path(name));
        std::optional<int> status;
        host->pump_until([&] { return (status = reader.wait_for_exit(0s)).has_value(); }, 15s);
        const std::optional<int> code = reader.exit_code();
        if (exit_code)
            *exit_code = code.value_or(-1);
        if (code != 0)
            return std::nullopt;
        return peer_log(name);
    }

    std::unique_ptr<TestCompositor> compositor;
    std::unique_ptr<ClipboardHost> host;
    std::vector<ChildProcess> peers;
};

// --- Every mode: the manager bound, capture and publishing -----------------------------------

class DataControlModes : public DataControl, public ::testing::WithParamInterface<Mode> {};

TEST_P(DataControlModes, CopiesAreCapturedAndPublishedTextReachesAReader)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    // The manager bound: ext whenever offered, each at our version though a newer one is offered.
    EXPECT_TRUE(host->pump_until([&] { return compositor->log().find(GetParam().bound) != std::string::npos; }))
        << compositor->log();
    EXPECT_EQ(compositor->log().find(GetParam().not_bound), std::string::npos) << compositor->log();

    // Copies made by another client, none with focus (there is none): each text exactly.
    const std::string texts[] = {"plain ASCII", "UTF-8: Grüße, мир, ✓", std::string(16383, 'a')};
    int n = 0;
    for (const std::string& text : texts)
        EXPECT_TRUE(captured("copy-" + std::to_string(++n), text)) << text.substr(0, 40);
    // Too long: a change with no text.
    owner("too-long", "copy", std::string(16384, 'b'));
    ASSERT_TRUE(host->pump_until([&] { return !host->changes().back(); }));

    // Copy and Edit: what the clipboard publishes reaches a reader byte for byte.
    const std::string published = "line one\nline two — ünïcode\n\ttabbed\r\n";
    ASSERT_TRUE(host->publish(published));
    std::optional<std::string> pasted;
    EXPECT_TRUE(host->pump_until([&] { return (pasted = paste()) == published; })) << pasted.value_or("(nothing)");
    EXPECT_TRUE(host->ok());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DataControlModes,
    ::testing::Values(k_ext, Mode{"both", "bound ext_data_control_manager_v1 1", "zwlr_data_control_manager_v1"},
                      Mode{"wlr", "bound zwlr_data_control_manager_v1 2", "ext_data_control_manager_v1"}),
    [](const auto& info) { return std::string(info.param.mode); });

// --- ext only: owners that misbehave ---------------------------------------------------------

// An owner's offer, and what the clipboard must make of it: its text, or no text; whether the
// text may be asked for at all; whether the next copy comes while its read is still running.
enum class Outcome { Text, NoText, Either };
struct OwnerCase {
    const char* name;
    const char* mode;
    Outcome outcome;            // what the first change after it reports (Either: it may report none)
    bool text_asked;            // its text may be asked for (a secret one never is)
    bool replaced_during_read;  // the next copy comes while its read still runs
};
void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }

class DataControlOwners : public DataControl, public ::testing::WithParamInterface<OwnerCase> {};

// Each misbehaving owner ends in a bounded wait with at most one line on stderr; the connection
// stays, the changes reported before stay, and the next ordinary copy is captured.
TEST_P(DataControlOwners, EndInABoundedWaitAndTheNextCopyIsCaptured)
{
    const OwnerCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(k_ext));
    ASSERT_TRUE(captured("before", "copied before"));
    const std::size_t before = host->changes().size();

    ::testing::internal::CaptureStderr();
    const std::string text = "peer text";
    owner(c.mode, c.mode, text);
    ASSERT_TRUE(host->pump_until([&] { return peer_log(c.mode).find("ready") != std::string::npos; }, 20s));
    if (c.replaced_during_read) {
        // The text is asked for and never comes; the next copy replaces it meanwhile.
        ASSERT_TRUE(host->pump_until([&] { return peer_log(c.mode).find("send text/plain") != std::string::npos; }));
    } else if (c.outcome == Outcome::Text) {
        // A storm is caught up with: the last owner's text becomes the newest change.
        EXPECT_TRUE(host->pump_until([&] { return host->changes().back() == text + "-999"; }, 20s));
    } else if (c.outcome == Outcome::NoText) {
        // The deadlines are 2 s without a byte and 10 s in all: the change comes within them.
        ASSERT_TRUE(host->pump_until([&] { return host->changes().size() > before; }, 15s)) << "no change reported";
        EXPECT_FALSE(host->changes()[before]) << *host->changes()[before];
    }
    // An owner that may be gone before its offer is read leaves nothing to wait for: the
    // clipboard may see only the cleared selection.
    EXPECT_TRUE(captured("after", "the ordinary copy after"));
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_LE(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_TRUE(host->ok()) << "the connection was lost";
    EXPECT_EQ(host->changes().at(before - 1), "copied before");
    if (!c.text_asked) {
        EXPECT_EQ(peer_log(c.mode).find("send text/plain"), std::string::npos) << peer_log(c.mode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, DataControlOwners,
    ::testing::Values(OwnerCase{"MarkedSecret", "secret", Outcome::NoText, false, false},
                      OwnerCase{"HintAnsweredWithNothing", "hintless", Outcome::NoText, false, false},
                      OwnerCase{"FiftyThousandTypesHintLast", "types", Outcome::NoText, false, false},
                      OwnerCase{"PipeNeverWritten", "never", Outcome::NoText, true, false},
                      OwnerCase{"PipeNeverClosed", "open", Outcome::NoText, true, false},
                      OwnerCase{"WritesSlowlyForever", "trickle", Outcome::NoText, true, false},
                      OwnerCase{"ReplacedDuringARead", "never", Outcome::Either, true, true},
                      OwnerCase{"ExitsAtOnce", "exit", Outcome::Either, true, false},
                      OwnerCase{"StormOf1000", "storm", Outcome::Text, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An owner may list any number of MIME types: one that lists 50,000 costs the clipboard the
// memory of a few hundred while its offer is the selection (all of them took megabytes).
TEST_F(DataControl, AnOfferOf50000TypesHoldsTheMemoryOfAFew)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the heap of a build with AddressSanitizer is not glibc's: the normal build measures it";
#endif
    ASSERT_NO_FATAL_FAILURE(start(k_ext));
    ASSERT_TRUE(captured("before", "copied before"));
    const std::size_t before = host->changes().size();
    const std::size_t heap_before = mallinfo2().uordblks;
    owner("types", "types", "listed with 50,000 types");
    ASSERT_TRUE(host->pump_until([&] { return host->changes().size() > before; }, 20s)) << "no change reported";
    const std::size_t heap_after = mallinfo2().uordblks;
    EXPECT_LT(heap_after, heap_before + (1u << 20)) << (heap_after - heap_before) << " bytes more";
}

// --- ext only: the owner that ended ----------------------------------------------------------

// When an owner ends, the compositor clears the selection and the clipboard serves the text it
// read whole from it; never one marked secret, which it never read.
TEST_F(DataControl, AnEndedOwnersTextStaysPasteableUnlessSecret)
{
    ASSERT_NO_FATAL_FAILURE(start(k_ext));
    ASSERT_TRUE(captured("plain", "kept after its owner ended"));
    peers.back().stop();
    EXPECT_TRUE(host->pump_until([&] { return paste() == "kept after its owner ended"; }));

    ChildProcess& secret = owner("secret", "secret", "hunter2-never-kept");
    ASSERT_TRUE(host->pump_until([&] { return peer_log("secret").find("send x-kde") != std::string::npos; }));
    secret.stop();
    int exit_code = 0;
    EXPECT_TRUE(host->pump_until([&] { return !paste(&exit_code) && exit_code == 3; }))
        << "after the secret owner ended, the clipboard is not empty: " << exit_code;
    EXPECT_EQ(peer_log("secret").find("send text/plain"), std::string::npos);
}

// An owner that takes the selection and ends before the clipboard saw it (both changes come in
// one batch) was still the newest owner: the text kept of the one before it is not served then,
// as it is not once a newer owner was seen.
TEST_F(DataControl, AnOwnerGoneUnseenLeavesTheClipboardEmpty)
{
    ASSERT_NO_FATAL_FAILURE(start(k_ext));
    ASSERT_TRUE(captured("first", "the older owner's text"));
    // The clipboard's loop stands still while the second owner comes and goes.
    ChildProcess& second = owner("second", "exit", "gone before it was seen");
    ASSERT_TRUE(second.wait_for_exit(10s).has_value());
    int exit_code = 0;
    EXPECT_FALSE(paste(&exit_code)) << "the older owner's text came back";
    EXPECT_EQ(exit_code, 3);
}

}  // namespace
}  // namespace e2e
