// The channel to the GNOME Shell extension over real pipes: frames whole, split and packed
// together; what breaks the framing closes it; frames sent arrive framed; and the environment
// variable that names the channel taken only when it names two open descriptors.
#include "platform/drivers/gnome/shell_channel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pm::gnome {
namespace {

// Builds the expected wire form by hand, so both directions are checked against bytes the channel
// did not make: one kind byte, the payload's length in four bytes with the lowest first, then the
// payload. frame('L', "caf\xE9") is 'L', 4, 0, 0, 0 and four payload bytes, nine in all.
std::string frame(char kind, const std::string& payload)
{
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::string head{kind, static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                     static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    return head + payload;
}

// The shell's side: the ends the extension keeps, and the channel Ravlet makes of the others.
class ShellChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int to_ravlet[2];
        int from_ravlet[2];
        ASSERT_EQ(pipe(to_ravlet), 0);
        ASSERT_EQ(pipe(from_ravlet), 0);
        shell_writes = to_ravlet[1];
        shell_reads = from_ravlet[0];
        // Without this, the read in a test would hang when the channel wrote nothing; now it fails
        // at once.
        fcntl(shell_reads, F_SETFL, O_NONBLOCK);
        // The order is the channel's own view: first the descriptor it reads from, then the one it
        // writes to.
        setenv("RAVLET_SHELL_CHANNEL", (std::to_string(to_ravlet[0]) + "," + std::to_string(from_ravlet[1])).c_str(),
               1);
        channel = ShellChannel::from_environment();
        ASSERT_TRUE(channel);
        EXPECT_EQ(std::getenv("RAVLET_SHELL_CHANNEL"), nullptr);
        // The channel moved to ends of its own; the ends it was given now lead nowhere.
        close(to_ravlet[0]);
        close(from_ravlet[1]);
    }
    void TearDown() override
    {
        channel.reset();
        // After a test that closed this end itself the value is -1, and close merely fails.
        close(shell_writes);
        close(shell_reads);
    }

    // A failed assertion here returns from this helper only; the calling test goes on.
    void write_all(const std::string& bytes)
    {
        ASSERT_EQ(write(shell_writes, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // One turn of the driver's loop: poll, then let the channel read and write.
    void turn()
    {
        std::vector<pollfd> fds;
        channel->poll_fds(fds);
        // The limit of 100 ms lets a turn end even when nothing arrives.
        poll(fds.data(), fds.size(), 100);
        channel->ready(fds);
    }
    // Takes frames until none is left, so a second call gives only what later turns brought.
    std::vector<std::pair<ShellFrame, std::string>> frames()
    {
        std::vector<std::pair<ShellFrame, std::string>> out;
        while (auto f = channel->take_frame())
            out.emplace_back(f->kind, std::string(f->payload.view()));
        return out;
    }

    int shell_writes = -1;
    int shell_reads = -1;
    std::unique_ptr<ShellChannel> channel;
};

TEST_F(ShellChannelTest, FramesArriveWholeWhetherSplitOrPackedTogether)
{
    const std::string two = frame('T', "first \xE2\x82\xAC") + frame('N', "");
    write_all(two);
    turn();
    EXPECT_EQ(frames(), (std::vector<std::pair<ShellFrame, std::string>>{{ShellFrame::Text, "first \xE2\x82\xAC"},
                                                                         {ShellFrame::NoText, ""}}));
    // A frame in three pieces: nothing until its last byte is there.
    const std::string split = frame('L', "caf\xE9");
    // The nine bytes are cut inside the length and inside the payload: the kind and one length
    // byte, then three length bytes and "c", then the last three.
    write_all(split.substr(0, 2));
    turn();
    EXPECT_TRUE(frames().empty());
    write_all(split.substr(2, 4));
    turn();
    EXPECT_TRUE(frames().empty());
    write_all(split.substr(6));
    turn();
    EXPECT_EQ(frames(), (std::vector<std::pair<ShellFrame, std::string>>{{ShellFrame::Latin1, "caf\xE9"}}));
    EXPECT_FALSE(channel->closed());
}

struct Broken {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    std::string bytes;
};

// Each case gets a fresh channel from SetUp, since the one before it ends closed.
class ShellChannelBreaks : public ShellChannelTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(ShellChannelBreaks, WhatBreaksTheFramingClosesTheChannelAndGivesNoFrame)
{
    write_all(GetParam().bytes);
    turn();
    EXPECT_TRUE(frames().empty());
    EXPECT_TRUE(channel->closed());
    EXPECT_FALSE(channel->send(ShellFrame::Publish, "after"));
}

// 'P' is a kind the channel sends, so it is refused on arrival. The length bytes 00 40 00 00 mean
// 0x4000, or 16384; they need an explicit size of 4 because the literal holds NUL bytes. No
// payload follows either bad length, so the header alone must close the channel.
INSTANTIATE_TEST_SUITE_P(
    Framing, ShellChannelBreaks,
    ::testing::Values(Broken{"a_kind_it_does_not_take", frame('P', "text")}, Broken{"an_unknown_kind", frame('?', "")},
                      Broken{"a_length_at_the_text_limit",
                             frame('T', "").substr(0, 1) + std::string("\x00\x40\x00\x00", 4)},
                      Broken{"a_huge_length", frame('T', "").substr(0, 1) + std::string(4, '\xFF')}),
    [](const ::testing::TestParamInfo<Broken>& info) { return std::string(info.param.what); });

TEST_F(ShellChannelTest, TheShellsEndClosingClosesTheChannel)
{
    close(shell_writes);
    // Keeps TearDown from closing this number again, which might by then belong to another
    // descriptor.
    shell_writes = -1;
    turn();
    EXPECT_TRUE(channel->closed());
}

TEST_F(ShellChannelTest, FramesSentArriveFramedAndTooLongOnesAreRefused)
{
    ASSERT_TRUE(channel->send(ShellFrame::Publish, "to the clipboard"));
    ASSERT_TRUE(channel->send(ShellFrame::Pause, ""));
    // The limit itself is already too long: the longest payload accepted is one byte shorter.
    EXPECT_FALSE(channel->send(ShellFrame::Publish, std::string(ShellChannel::k_payload_limit, 'x')));
    turn();
    char buffer[256];
    const ssize_t n = read(shell_reads, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    // The exact match also shows that the refused frame left no bytes behind and that the other
    // two kept their order.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), frame('P', "to the clipboard") + frame('Z', ""));
}

TEST(ShellChannelEnvironment, OnlyTwoOpenDescriptorsNameAChannel)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string open_pair = std::to_string(ends[0]) + "," + std::to_string(ends[1]);
    // In turn: empty, one number, no numbers, the same descriptor twice, a second one expected not
    // to be open, and a good pair with text after it.
    for (const std::string& value :
         {std::string(), std::string("3"), std::string("a,b"), std::to_string(ends[0]) + "," + std::to_string(ends[0]),
          std::to_string(ends[0]) + ",999", open_pair + "x"}) {
        setenv("RAVLET_SHELL_CHANNEL", value.c_str(), 1);
        EXPECT_FALSE(ShellChannel::from_environment()) << value;
    }
    unsetenv("RAVLET_SHELL_CHANNEL");
    EXPECT_FALSE(ShellChannel::from_environment());
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
}  // namespace pm::gnome
