// The X11 driver's answers to the window manager's protocols on a real X server: _NET_WM_PING
// is answered for the program's own windows and for no other; titles reach older readers
// (WM_NAME) in the encoding the conventions give them.
#include "tests/e2e/support/x_session.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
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

// WM_NAME is STRING (Latin-1) for a title that fits it, else COMPOUND_TEXT; read back through
// Xlib it is the title again, as _NET_WM_NAME (UTF-8) is.
struct TitleCase {
    const char* name;
    const char* title;
    const char* wm_name_type;
    std::string latin1;  // WM_NAME's bytes when STRING
};

const TitleCase k_title_cases[] = {
    {"Ascii", "Probe title", "STRING", "Probe title"},
    {"Latin1", "Caf\xC3\xA9 \xC3\xA0 la carte", "STRING", "Caf\xE9 \xE0 la carte"},
    {"BeyondLatin1", "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93 \xCE\xB1", "COMPOUND_TEXT", ""},
};

class X11Titles : public XSessionTest {};

TEST_F(X11Titles, OlderReadersGetTheTitleInTheirEncoding)
{
    std::unique_ptr<Display, DisplayCloser> reader(XOpenDisplay(session->display_name().c_str()));
    ASSERT_TRUE(reader);
    for (const TitleCase& c : k_title_cases) {
        SCOPED_TRACE(c.name);
        ChildProcess probe = session->spawn({RAVLET_INPUT_PROBE, c.title});
        const auto w = session->wait_for_window(c.title);
        ASSERT_TRUE(w) << "no window titled " << c.title;
        XTextProperty property{};
        ASSERT_TRUE(XGetWMName(reader.get(), *w, &property));
        char* type = XGetAtomName(reader.get(), property.encoding);
        EXPECT_STREQ(type, c.wm_name_type);
        XFree(type);
        if (!c.latin1.empty()) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(property.value), property.nitems), c.latin1);
        }
        char** list = nullptr;
        int count = 0;
        ASSERT_GE(Xutf8TextPropertyToTextList(reader.get(), &property, &list, &count), Success);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(std::string(list[0]), c.title);
        XFreeStringList(list);
        XFree(property.value);
    }
}

}  // namespace
}  // namespace e2e
