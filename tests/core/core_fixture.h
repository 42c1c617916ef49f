// A headless window system per test with a window class that records every message it gets
// and lets the test answer some of them.
#pragma once

#include "platform/core/control_support.h"
#include "platform/core/driver_install.h"
#include "tests/support/headless_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace ravlet_test {

using pm::surface_of_window;

struct Logged {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};

class CoreTest : public ::testing::Test {
protected:
    static constexpr PCSZ k_class = "Test.Window";

    // Every message of the recording class, in the order the windows got them.
    static inline std::vector<Logged> log;
    // Answers a message instead of WinDefWindowProc when it returns a value.
    static inline std::function<std::optional<MRESULT>(HWND, ULONG, MPARAM, MPARAM)> handler;

    static MRESULT recording_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        log.push_back(Logged{hwnd, msg, mp1, mp2});
        if (handler)
            if (auto r = handler(hwnd, msg, mp1, mp2))
                return *r;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

    void SetUp() override
    {
        log.clear();
        handler = nullptr;
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(WinRegisterClass(hab(), k_class, recording_proc, 0, 0));
    }

    void TearDown() override { handler = nullptr; }

    HAB hab() const { return session.hab(); }
    pm::HeadlessDriver& driver() const { return session.driver(); }

    // A shown, active frame with a recording client at (x, y), cx by cy.
    HWND make_frame(PCSZ title, HWND* client, LONG x = 100, LONG y = 100, LONG cx = 300, LONG cy = 200)
    {
        ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
        HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, k_class, title, 0, 0, 0, client);
        WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, SWP_SHOW | SWP_MOVE | SWP_SIZE | SWP_ACTIVATE);
        return frame;
    }

    // A recording child of `parent`, owned by it.
    HWND make_child(HWND parent, ULONG id, LONG x = 0, LONG y = 0, LONG cx = 50, LONG cy = 20)
    {
        return WinCreateWindow(parent, k_class, "", WS_VISIBLE, x, y, cx, cy, parent, HWND_TOP, id, nullptr, nullptr);
    }

    // The messages `hwnd` got, in order, among those listed (all when the list is empty).
    static std::vector<ULONG> messages_of(HWND hwnd, std::vector<ULONG> only = {})
    {
        std::vector<ULONG> out;
        for (const Logged& l : log)
            if (l.hwnd == hwnd && (only.empty() || std::find(only.begin(), only.end(), l.msg) != only.end()))
                out.push_back(l.msg);
        return out;
    }

    static std::vector<Logged> logged(HWND hwnd, ULONG msg)
    {
        std::vector<Logged> out;
        for (const Logged& l : log)
            if (l.hwnd == hwnd && l.msg == msg)
                out.push_back(l);
        return out;
    }

    HeadlessSession session;
};

}  // namespace ravlet_test
