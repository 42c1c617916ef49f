// The X11 clipboard bridge against real X clients: what it reads from well- and ill-behaved
// owners, what it serves to requesters, and the handover to a clipboard manager at exit.
#include "tests/e2e/clipboard/bridge_host.h"
#include "tests/e2e/clipboard/clipboard_peer_process.h"
#include "tests/e2e/support/x_session.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace e2e {
namespace {

// What the read peer prints for a text: its length and FNV-1a hash.
std::string got_line(const std::string& text)
{
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return "got " + std::to_string(text.size()) + " " + std::to_string(hash);
}

class ClipboardBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XSession::Options options;
        options.window_manager = false;
        session = std::make_unique<XSession>(options);
        ASSERT_TRUE(session->ok()) << session->error();
    }
    void TearDown() override
    {
        peers.clear();
        host.reset();
        session.reset();
    }

    void start_host(std::size_t incr_threshold = 0)
    {
        host = std::make_unique<BridgeHost>(session->display_name(), incr_threshold);
        ASSERT_TRUE(host->ok());
    }

    PeerProcess& peer(const std::string& name, const std::vector<std::string>& args)
    {
        peers.push_back(std::make_unique<PeerProcess>(*session, name, args));
        return *peers.back();
    }

    // An ordinary owner offers `text`; true when the bridge reports exactly that text.
    bool captures(const std::string& name, const std::string& text)
    {
        const std::size_t from = host->changes().size();
        peer(name, {"owner", "--text-file", write_test_file(name + ".txt", text)});
        return host->pump_until([&] {
            const auto& c = host->changes();
            return std::any_of(c.begin() + static_cast<std::ptrdiff_t>(from), c.end(),
                               [&](const auto& change) { return change && *change == text; });
        });
    }

    // Runs a program to its end while the bridge keeps serving; its stdout.
    std::optional<std::string> run_pumping(const std::string& name, const std::vector<std::string>& argv)
    {
        SpawnOptions options;
        options.stdout_path = write_test_file(name + ".out", "");
        ChildProcess process = session->spawn(argv, options);
        std::optional<int> status;
        host->pump_until([&] { return (status = process.wait_for_exit(0s)).has_value(); }, 20s);
        if (!status)
            return std::nullopt;
        return read_file(options.stdout_path);
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<BridgeHost> host;
    std::vector<std::unique_ptr<PeerProcess>> peers;
};

// --- Reading --------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::vector<std::string> args;        // owner options besides the text
    std::string offered;                  // the owner's bytes
    std::optional<std::string> expected;  // what the bridge reports; nothing: no text
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

const std::string k16383 = sized_text("max", 16383);
const std::string k16384 = sized_text("over", 16384);
const std::string k_nul_early = "kept" + std::string(1, '\0') + sized_text("dropped", 20000);

// clang-format off
const ReadCase k_read_cases[] = {
    // name, owner options, offered bytes, reported text
    {"Utf8Text", {}, "Grüße ✓ 日本語", "Grüße ✓ 日本語"},
    {"Latin1OfferedAsStringOnlyArrivesAsUtf8", {"--offer", "STRING"}, "caf\xe9 \xfc\xdf", "café üß"},
    {"TextPlainUtf8Only", {"--offer", "text/plain;charset=utf-8"}, "plain ✓", "plain ✓"},
    {"CompoundTextOnly", {"--offer", "COMPOUND_TEXT"}, "compound text", "compound text"},
    {"PreferredTargetWinsOverString", {"--offer", "STRING,UTF8_STRING"}, "both ✓", "both ✓"},
    {"TextEndsAtFirstNul", {}, std::string("before\0after", 12), "before"},
    {"LongestTextIsTaken", {}, k16383, k16383},
    {"TextAtTheLimitIsNoText", {}, k16384, std::nullopt},
    {"NulBeforeTheLimitCutsALongerText", {}, k_nul_early, "kept"},
    {"NonTextOnlyIsNoText", {"--offer", "image/png"}, "\x89PNG", std::nullopt},
    {"IncrInSmallChunks", {"--incr-chunk", "1000"}, k16383, k16383},
    {"IncrAtTheLimitIsNoText", {"--incr-chunk", "1000"}, k16384, std::nullopt},
    {"IncrWithNulEndsThere", {"--incr-chunk", "3000"}, k_nul_early, "kept"},
    {"IncrDrippingSlowly", {"--incr-chunk", "8", "--chunk-delay-ms", "150"}, "a slow drip of text", "a slow drip of text"},
    {"IncrClaimingTenMegabytesIsNoText",
     {"--incr-chunk", "65536", "--claim", "10000000", "--flood", "10000000"}, "short", std::nullopt},
    {"ReplyOfWrongTypeIsNoText", {"--wrong-type"}, "typed wrong", std::nullopt},
    {"ReplyOfWrongFormatIsNoText", {"--wrong-format"}, "formatted wrong", std::nullopt},
    {"TypeChangeMidIncrIsNoText", {"--incr-chunk", "4", "--type-change"}, "changes type", std::nullopt},
    {"MissingPropertyIsNoText", {"--missing-property"}, "never written", std::nullopt},
    {"ForgedNotificationsAreIgnored", {"--forge"}, "the real text", "the real text"},
    {"RefusedTargetsFallsBackToUtf8String", {"--refuse-targets"}, "no list ✓", "no list ✓"},
    {"RefusedTargetsFallsBackToString", {"--refuse-targets", "--offer", "STRING"}, "caf\xe9", "café"},
    {"TargetsListByIncrCannotTellSoIsNoText", {"--targets-incr"}, "maybe a secret", std::nullopt},
    {"HundredThousandTargets", {"--many-targets", "100000"}, "long list", "long list"},
    {"SecretMarkedTextIsNoText", {"--hint", "secret"}, "hunter2", std::nullopt},
    {"SecretMarkAfterManyTargetsIsNoText", {"--many-targets", "5000", "--hint", "secret"}, "hunter2", std::nullopt},
    {"SecretMarkWithTerminatorIsNoText", {"--hint", "secret", "--hint-nul"}, "hunter2", std::nullopt},
    {"SecretMarkWithLineEndIsNoText", {"--hint", "secret\n"}, "hunter2", std::nullopt},
    {"SecretMarkPaddedIsNoText", {"--hint", " secret "}, "hunter2", std::nullopt},
    {"OtherwiseMarkedTextIsTaken", {"--hint", "public"}, "not a secret", "not a secret"},
    {"RefusedHintCannotTellSoIsNoText", {"--refuse-hint"}, "maybe a secret", std::nullopt},
    {"EmptyHintCannotTellSoIsNoText", {"--hint", ""}, "maybe a secret", std::nullopt},
    {"OwnerKilledMidIncrIsNoText", {"--incr-chunk", "4", "--die-after-chunks", "2"}, "half a text", std::nullopt},
    {"SilentOwnerIsNoTextAfterItsTimeout", {"--silent"}, "never sent", std::nullopt},
};
// clang-format on

class ClipboardBridgeRead : public ClipboardBridgeTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ClipboardBridgeRead, ReportsWhatTheOwnerOffersThenTakesTheNextChange)
{
    const ReadCase& c = GetParam();
    start_host();
    std::vector<std::string> args{"owner", "--text-file", write_test_file("offered.txt", c.offered)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    peer("owner", args);

    auto change = host->next_change(20s);
    ASSERT_TRUE(change.has_value()) << "no change reported";
    if (c.expected) {
        ASSERT_TRUE(change->text.has_value()) << "reported no text";
        EXPECT_EQ(*change->text, *c.expected);
    } else {
        EXPECT_FALSE(change->text.has_value()) << "reported a text of " << change->text->size() << " bytes";
    }
    EXPECT_TRUE(captures("next", "the next ordinary change"));
}

INSTANTIATE_TEST_SUITE_P(Owners, ClipboardBridgeRead, ::testing::ValuesIn(k_read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A password manager's copy: the bridge learns from TARGETS and the hint that the text is secret,
// and never asks for the text itself, whichever text targets are offered and however they would
// be sent; the peer names each target it was asked for.
struct SecretCase {
    const char* name;
    std::vector<std::string> args;  // owner options besides the text and the hint
};

std::ostream& operator<<(std::ostream& out, const SecretCase& c) { return out << c.name; }

// clang-format off
const SecretCase k_secret_cases[] = {
    // name, owner options
    {"Utf8String", {}},
    {"EveryTextTarget", {"--offer", "UTF8_STRING,text/plain;charset=utf-8,COMPOUND_TEXT,STRING,TEXT,text/plain"}},
    {"StringOnly", {"--offer", "STRING"}},
    {"ByIncr", {"--incr-chunk", "4"}},
    {"HintAfterManyTargets", {"--many-targets", "5000"}},
};
// clang-format on

class ClipboardBridgeSecret : public ClipboardBridgeTest, public ::testing::WithParamInterface<SecretCase> {};

TEST_P(ClipboardBridgeSecret, TextIsNeverAskedFor)
{
    start_host();
    std::vector<std::string> args{"owner", "--text", "hunter2", "--hint", "secret"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    PeerProcess& secret = peer("secret", args);
    auto change = host->next_change(20s);
    ASSERT_TRUE(change.has_value()) << "no change reported";
    EXPECT_FALSE(change->text.has_value());
    // The next ordinary copy is read as usual; the secret's owner then hears that it lost
    // CLIPBOARD, after every request it was sent.
    EXPECT_TRUE(captures("next", "an ordinary text"));
    ASSERT_TRUE(secret.wait_said("lost"));
    EXPECT_TRUE(secret.said("served hint"));
    const std::vector<std::string> text_targets{
        "UTF8_STRING", "text/plain;charset=utf-8", "COMPOUND_TEXT", "STRING", "TEXT", "text/plain"};
    for (const std::string& line : secret.lines())
        for (const std::string& target : text_targets)
            EXPECT_NE(line.rfind("request " + target + " ", 0), 0u) << "asked for the text: " << line;
}

INSTANTIATE_TEST_SUITE_P(Owners, ClipboardBridgeSecret, ::testing::ValuesIn(k_secret_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardBridgeTest, ReadsTheTextAlreadyThereAtStart)
{
    PeerProcess& owner = peer("owner", {"owner", "--text", "there before us"});
    ASSERT_TRUE(owner.wait_said("owner ready"));
    start_host();
    host->read_current();
    auto change = host->next_change();
    ASSERT_TRUE(change && change->text);
    EXPECT_EQ(*change->text, "there before us");
}

TEST_F(ClipboardBridgeTest, StormOfOwnershipChangesEndsWithTheLastText)
{
    start_host();
    PeerProcess& storm = peer("storm", {"storm", "--count", "1000", "--seed", "storm"});
    EXPECT_TRUE(host->pump_until(
        [&] {
            const auto& c = host->changes();
            return !c.empty() && c.back() && *c.back() == "storm-last" && storm.said("storm done");
        },
        30s));
    RecordProperty("changes_reported", static_cast<int>(host->changes().size()));
    EXPECT_TRUE(captures("next", "after the storm"));
}

// Replies to reads dropped for a newer change arrive late, after enough newer reads that every
// property of ours has been asked for once: they must not pass for the last change's text, nor
// (refused) make the last change count as one without text. A former owner that refuses twice
// sends a refusal no dropped read waits for any more, stamped with its own stale time: only that
// time tells it from the current owner's.
struct LateCase {
    const char* name;
    std::vector<std::string> args;  // late peer options
};

std::ostream& operator<<(std::ostream& out, const LateCase& c) { return out << c.name; }

// clang-format off
const LateCase k_late_cases[] = {
    // name, late peer options
    {"Answered", {}},
    {"Refused", {"--refuse"}},
    {"RefusedTwiceWithAStaleTime", {"--refuse", "--twice"}},
};
// clang-format on

class ClipboardBridgeLateReplies : public ClipboardBridgeTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(ClipboardBridgeLateReplies, NeverPassForTheCurrentRead)
{
    start_host();
    std::vector<std::string> args{"late", "--count", "9", "--seed", "late"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    PeerProcess& late = peer("late", args);
    EXPECT_TRUE(host->pump_until([&] { return late.said("served last"); }, 20s));
    EXPECT_TRUE(host->pump_until([&] { return !host->changes().empty(); }));
    ASSERT_EQ(host->changes().size(), 1u) << "a dropped read was reported";
    EXPECT_EQ(host->changes().back(), std::optional<std::string>("late-last"));
    EXPECT_TRUE(captures("next", "after the late replies"));
}

INSTANTIATE_TEST_SUITE_P(Replies, ClipboardBridgeLateReplies, ::testing::ValuesIn(k_late_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardBridgeTest, ChangeDuringAReadRestartsIt)
{
    start_host();
    // Two owners drip, each taken over in the middle; then a third: only its text arrives, and
    // both dropped transfers are still emptied to their end, so neither owner is left waiting.
    auto dripping = [&](const std::string& name) -> PeerProcess& {
        return peer(name,
                    {"owner", "--stay", "--text", name + " text", "--incr-chunk", "1", "--chunk-delay-ms", "100"});
    };
    PeerProcess& slow1 = dripping("slow1");
    ASSERT_TRUE(host->pump_until([&] { return slow1.said("incr started"); }));
    PeerProcess& slow2 = dripping("slow2");
    ASSERT_TRUE(host->pump_until([&] { return slow2.said("incr started"); }));
    EXPECT_TRUE(captures("fast", "fast text"));
    EXPECT_TRUE(host->pump_until([&] { return slow1.said("incr done") && slow2.said("incr done"); }));
    for (const auto& change : host->changes())
        EXPECT_TRUE(!change || *change == "fast text");
}

// A program that answers the request for its first copy's text with the text of a second copy,
// marked secret, which it made just before: the reply bears the first copy's time, and the
// second copy's change is already waiting. The text of the second copy is never reported.
TEST_F(ClipboardBridgeTest, ReplyOfTheNextOwnerNeverPassesForTheTextAsked)
{
    start_host();
    PeerProcess& owner = peer("switch", {"switch", "--text", "first text", "--secret", "hunter2"});
    ASSERT_TRUE(host->pump_until([&] { return owner.said("switched"); }));
    EXPECT_TRUE(host->pump_until([&] { return owner.said("request x-kde-passwordManagerHint"); }));
    EXPECT_TRUE(captures("next", "an ordinary text"));
    for (const auto& change : host->changes())
        EXPECT_TRUE(!change || *change != "hunter2") << "the secret text was taken";
}

// A compositor with an X server of its own (GNOME on Xwayland) keeps the text of a program that
// quits and serves it from a window of its window manager's client, without the password
// manager's mark. After a secret owner, that copy is not taken either, whichever of its windows
// serves it; the compositor's later copies are, and so is another program's copy made right
// after a secret owner quit.
struct SuccessorCase {
    const char* name;
    const char* own_with;  // the compositor's window that takes CLIPBOARD; nullptr: no compositor
};

std::ostream& operator<<(std::ostream& out, const SuccessorCase& c) { return out << c.name; }

// clang-format off
const SuccessorCase k_successor_cases[] = {
    // name, the compositor's window
    {"CompositorsSelectionWindow", "other"},
    {"CompositorsCheckWindow", "check"},
    {"NoCompositorAnotherProgramCopies", nullptr},
};
// clang-format on

class ClipboardBridgeSuccessor : public ClipboardBridgeTest, public ::testing::WithParamInterface<SuccessorCase> {};

TEST_P(ClipboardBridgeSuccessor, SecretServedAgainWithoutItsMarkIsNotTaken)
{
    const SuccessorCase& c = GetParam();
    start_host();
    PeerProcess* compositor = nullptr;
    if (c.own_with) {
        compositor = &peer(
            "compositor", {"compositor", "--text", "hunter2", "--own-with", c.own_with, "--next-text", "a later copy"});
        ASSERT_TRUE(compositor->wait_said("compositor ready"));
    }
    PeerProcess& secret = peer("secret", {"owner", "--text", "hunter2", "--hint", "secret", "--on-signal", "exit"});
    ASSERT_TRUE(host->pump_until([&] { return secret.said("served hint") && host->changes().size() == 1; }));
    kill(secret.process().pid(), SIGUSR1);
    if (compositor) {
        ASSERT_TRUE(host->pump_until([&] { return compositor->said("took over"); }));
        // Time for a read of its text, which must not come; its change may be one with the exit.
        host->pump_until([&] { return compositor->said("served text"); }, 2s);
        kill(compositor->process().pid(), SIGUSR1);
        EXPECT_TRUE(host->pump_until([&] {
            const auto& all = host->changes();
            return std::find(all.begin(), all.end(), std::optional<std::string>("a later copy")) != all.end();
        })) << "the compositor's own later copy was not taken";
    } else {
        ASSERT_TRUE(secret.process().wait_for_exit(10s));
        EXPECT_TRUE(captures("ordinary", "copied right after the secret one"));
    }
    for (const auto& change : host->changes())
        EXPECT_TRUE(!change || *change != "hunter2") << "the secret text was taken";
}

INSTANTIATE_TEST_SUITE_P(Successors, ClipboardBridgeSuccessor, ::testing::ValuesIn(k_successor_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Owners of one program that answer TARGETS by INCR and then fall silent hold a property each
// until they are given up: they may not take every property, and the next program's copy waits
// for none.
TEST_F(ClipboardBridgeTest, SilentOwnersOfOneProgramDoNotKeepTheNextCopyFromBeingRead)
{
    start_host();
    PeerProcess& silent = peer("silent", {"silent-targets", "--count", "70", "--wait-ms", "200"});
    ASSERT_TRUE(host->pump_until([&] { return silent.said("silent"); }, 60s));
    RecordProperty("owners_asked", silent.lines().back());
    EXPECT_TRUE(captures("next", "the copy after them"));
}

// --- Owning -----------------------------------------------------------------------------------

TEST_F(ClipboardBridgeTest, OwnPublishIsNotReadBack)
{
    start_host();
    ASSERT_TRUE(host->publish("ours"));
    // The next change reported is another program's, not our own ownership coming back.
    EXPECT_TRUE(captures("other", "theirs"));
    ASSERT_FALSE(host->changes().empty());
    EXPECT_EQ(host->changes().front(), std::optional<std::string>("theirs"));
}

TEST_F(ClipboardBridgeTest, ServesEveryTextTargetAndItsTargetsList)
{
    start_host();
    ASSERT_TRUE(host->publish("Grüße ✓"));
    int run = 0;
    auto xclip = [&](const char* target) {
        return run_pumping("xclip" + std::to_string(++run), {"xclip", "-o", "-selection", "clipboard", "-t", target});
    };
    EXPECT_EQ(xclip("UTF8_STRING"), "Grüße ✓");
    EXPECT_EQ(xclip("text/plain;charset=utf-8"), "Grüße ✓");
    EXPECT_EQ(xclip("STRING"), "Gr\xfc\xdf"
                               "e ?");
    EXPECT_EQ(xclip("TEXT"), "Grüße ✓");
    EXPECT_EQ(xclip("TARGETS"), "TARGETS\nTIMESTAMP\nMULTIPLE\nUTF8_STRING\ntext/plain;charset=utf-8\nSTRING\nTEXT\n");
    EXPECT_EQ(xclip("image/png"), "");
    // A real server time, not CurrentTime (0).
    const auto timestamp = xclip("TIMESTAMP");
    ASSERT_TRUE(timestamp.has_value());
    EXPECT_GT(std::atol(timestamp->c_str()), 0);
    EXPECT_EQ(run_pumping("xsel", {"xsel", "--clipboard", "--output"}), "Grüße ✓");
    // MULTIPLE: both text targets served, the unknown one refused in the list.
    PeerProcess& multiple = peer("multiple", {"multiple"});
    EXPECT_TRUE(host->pump_until([&] { return multiple.said("multiple 11 7 refused"); }))
        << (multiple.lines().empty() ? "" : multiple.lines().back());
}

TEST_F(ClipboardBridgeTest, RefusesRequestsOlderThanItsOwnership)
{
    start_host();
    ASSERT_TRUE(host->publish("not for the past"));
    PeerProcess& old = peer("old", {"read", "--old"});
    EXPECT_TRUE(host->pump_until([&] { return old.said("refused"); }));
    PeerProcess& current = peer("current", {"read"});
    EXPECT_TRUE(host->pump_until([&] { return current.said(got_line("not for the past")); }));
}

TEST_F(ClipboardBridgeTest, LongTextGoesByIncrAboveTheThreshold)
{
    start_host(1000);
    ASSERT_TRUE(host->publish(k16383));
    PeerProcess& reader = peer("reader", {"read"});
    EXPECT_TRUE(host->pump_until([&] { return reader.said(got_line(k16383)); }));
    EXPECT_TRUE(reader.said("incr"));
    EXPECT_EQ(run_pumping("xclip", {"xclip", "-o", "-selection", "clipboard"}), k16383);
}

TEST_F(ClipboardBridgeTest, StalledIncrRequesterDoesNotHoldUpOthers)
{
    start_host(1000);
    ASSERT_TRUE(host->publish(k16383));
    PeerProcess& stall = peer("stall", {"stall-incr"});
    ASSERT_TRUE(host->pump_until([&] { return stall.said("incr stalled"); }));
    EXPECT_TRUE(host->busy());
    // Served in full while the stalled transfer waits.
    PeerProcess& reader = peer("reader", {"read"});
    EXPECT_TRUE(host->pump_until([&] { return reader.said(got_line(k16383)); }));
    // The stalled transfer is given up after its idle timeout.
    EXPECT_TRUE(host->pump_until([&] { return !host->busy(); }, 20s));
}

TEST_F(ClipboardBridgeTest, RequesterThatDestroysItsWindowCostsNothing)
{
    for (std::size_t threshold : {std::size_t{0}, std::size_t{1000}}) {
        SCOPED_TRACE(threshold ? "by INCR" : "in one piece");
        start_host(threshold);
        ASSERT_TRUE(host->publish(k16383));
        PeerProcess& gone = peer("gone", {"ask-and-destroy"});
        EXPECT_TRUE(host->pump_until([&] { return gone.said("asked") && gone.process().wait_for_exit(0s); }));
        EXPECT_TRUE(host->pump_until([&] { return !host->busy(); }));
        PeerProcess& reader = peer("reader", {"read"});
        EXPECT_TRUE(host->pump_until([&] { return reader.said(got_line(k16383)); }));
        host.reset();
    }
}

TEST_F(ClipboardBridgeTest, KeepsServingATransferStartedBeforeLosingOwnership)
{
    start_host(1000);
    ASSERT_TRUE(host->publish(k16383));
    PeerProcess& reader = peer("reader", {"read", "--chunk-delay-ms", "100"});
    ASSERT_TRUE(host->pump_until([&] { return reader.said("incr"); }));
    EXPECT_TRUE(captures("other", "someone else's"));
    EXPECT_TRUE(host->pump_until([&] { return reader.said(got_line(k16383)); }, 20s));
}

// A requester that names a window of the owner's, or the root, as the one to write an INCR
// transfer to: the owner must not give up its own events (it could then not even publish).
class ClipboardBridgeMisdirected : public ClipboardBridgeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClipboardBridgeMisdirected, LeavesTheOwnersEventsAlone)
{
    start_host(1000);
    ASSERT_TRUE(host->publish(k16383));
    PeerProcess& misdirect = peer("misdirect", {"misdirect", "--requestor", GetParam()});
    ASSERT_TRUE(host->pump_until([&] { return misdirect.said("asked"); }));
    EXPECT_TRUE(host->pump_until([&] { return !host->busy(); }, 20s));
    // Publishing needs the property events of the bridge's own window.
    EXPECT_TRUE(host->publish("still ours to publish"));
    PeerProcess& reader = peer("reader", {"read"});
    EXPECT_TRUE(host->pump_until([&] { return reader.said(got_line("still ours to publish")); }));
    EXPECT_TRUE(captures("next", "the next ordinary change"));
}

INSTANTIATE_TEST_SUITE_P(Requesters, ClipboardBridgeMisdirected, ::testing::Values("owner", "root"),
                         [](const auto& info) { return std::string(info.param); });

// --- Handover -----------------------------------------------------------------------------------

TEST_F(ClipboardBridgeTest, HandsItsTextToAClipboardManagerAtExit)
{
    start_host();
    PeerProcess& manager = peer("manager", {"manager"});
    ASSERT_TRUE(manager.wait_said("manager ready"));
    ASSERT_TRUE(host->publish("keep me ✓"));
    host->end_bridge();
    EXPECT_TRUE(manager.wait_said("saved"));
    host.reset();
    RunResult paste = session->run({"xclip", "-o", "-selection", "clipboard"});
    EXPECT_EQ(paste.out, "keep me ✓");
}

TEST_F(ClipboardBridgeTest, SilentClipboardManagerDoesNotHoldUpTheExit)
{
    start_host();
    PeerProcess& manager = peer("manager", {"manager", "--silent"});
    ASSERT_TRUE(manager.wait_said("manager ready"));
    ASSERT_TRUE(host->publish("nobody takes me"));
    const auto took = host->end_bridge();
    RecordProperty("handover_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // Not a timing: a hang would never return; the bridge gives up after its limit.
    EXPECT_LT(took, 30s);
}

TEST_F(ClipboardBridgeTest, FloodOfRequestsDoesNotHoldUpTheExit)
{
    start_host();
    PeerProcess& manager = peer("manager", {"manager", "--silent"});
    ASSERT_TRUE(manager.wait_said("manager ready"));
    ASSERT_TRUE(host->publish("asked for again and again"));
    PeerProcess& flood = peer("flood", {"flood-requests"});
    ASSERT_TRUE(flood.wait_said("flooding"));
    std::this_thread::sleep_for(300ms);
    // Not a timing: a round trip to the server, or a deadline that does not hold at every event,
    // would keep the bridge from returning while the flood lasts. The bridge and its texts belong
    // to the thread that made them, so this one ends it; a second thread only ends the flood
    // should the exit still wait after a long while, so that the fault fails the test instead of
    // hanging it.
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    bool flood_stopped = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, 30s, [&] { return ended; })) {
            flood_stopped = true;
            flood.stop();
        }
    });
    host->end_bridge();
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    changed.notify_one();
    watchdog.join();
    EXPECT_FALSE(flood_stopped) << "the exit waited for the flood to end";
}

TEST_F(ClipboardBridgeTest, NoHandoverWithoutAManager)
{
    start_host();
    ASSERT_TRUE(host->publish("alone"));
    const auto took = host->end_bridge();
    EXPECT_LT(took, 1s) << "waited for a manager that is not there";
}

}  // namespace
}  // namespace e2e
