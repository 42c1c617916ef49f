// The X11 driver's answers to the window manager's protocols on a real X server: _NET_WM_PING
// is answered for the program's own windows and for no other.
#include "tests/e2e/support/x_session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace e2e {
namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

class X11Protocols : public XSessionTest {
protected:
    void SetUp() override
    {
        XSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        SpawnOptions options;
        options.stdout_path = test_output_dir() + "/probe.out";
        options.stderr_path = test_output_dir() + "/probe.stderr";
        m_probe = session->spawn({RAVLET_INPUT_PROBE}, options);
        auto w = session->wait_for_window("Input probe");
        ASSERT_TRUE(w);
        window = *w;
        // A connection of the test's own that hears what is sent to the root as a window
        // manager does, where the answer to a ping goes.
        listener.reset(XOpenDisplay(session->display_name().c_str()));
        ASSERT_TRUE(listener);
        XSelectInput(listener.get(), DefaultRootWindow(listener.get()), SubstructureNotifyMask);
        XSync(listener.get(), False);
    }

    // The listener goes before the server does.
    void TearDown() override
    {
        listener.reset();
        XSessionTest::TearDown();
    }

    // Sends the probe's window a _NET_WM_PING that names `about`, stamped `serial`.
    void ping(XWindow about, long serial)
    {
        Display* d = listener.get();
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "_NET_WM_PING", False));
        e.xclient.data.l[1] = serial;
        e.xclient.data.l[2] = static_cast<long>(about);
        XSendEvent(d, window, False, NoEventMask, &e);
        XFlush(d);
    }

    // The serials of the pings answered so far, in order.
    std::vector<long> answers()
    {
        Display* d = listener.get();
        const Atom wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == wm_protocols)
                m_answers.push_back(e.xclient.data.l[1]);
        }
        return m_answers;
    }

    XWindow window = 0;
    std::unique_ptr<Display, DisplayCloser> listener;

private:
    ChildProcess m_probe;
    std::vector<long> m_answers;
};

TEST_F(X11Protocols, APingIsAnsweredForTheProgramsOwnWindowOnly)
{
    // A window of another client (here the test's own) must not look alive through the probe;
    // the ping of the probe's window that follows is answered, and only it.
    const Window foreign =
        XCreateSimpleWindow(listener.get(), DefaultRootWindow(listener.get()), 0, 0, 10, 10, 0, 0, 0);
    ping(foreign, 101);
    ping(session->root(), 102);
    ping(window, 103);
    std::vector<long> got;
    EXPECT_TRUE(wait_until([&] { return !(got = answers()).empty(); })) << "no ping was answered";
    EXPECT_EQ(got, std::vector<long>{103});
}

}  // namespace
}  // namespace e2e
