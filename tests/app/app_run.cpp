// One run of the real program on the headless driver, scripted step by step.
#include "tests/app/app_run.h"

#include "history/history_allocator.h"
#include "history/history_store.h"
#include "mainwin/main_window.h"
#include "platform/core/driver_install.h"
#include "tests/support/headless_session.h"

#include <cstdlib>

namespace ravlet_test {

namespace {

// The store's allocations, so a release can tell whether the text was wiped before it went.
std::map<void*, std::size_t>& live_blocks()
{
    // The size is kept by address because a release is handed only the pointer and must know how
    // many bytes to check.
    static std::map<void*, std::size_t> blocks;
    return blocks;
}

void* tracking_allocate(std::size_t size)
{
    void* block = std::malloc(size);
    // A failed allocation is not recorded; the null goes back to the store as it is.
    if (block != nullptr)
        live_blocks()[block] = size;
    return block;
}

void tracking_release(void* block)
{
    auto it = live_blocks().find(block);
    if (it != live_blocks().end()) {
        // The bytes are read here, while the block is still allocated; after the free below they
        // could no longer be looked at. One nonzero byte makes the whole block count as not wiped.
        const auto* bytes = static_cast<const unsigned char*>(block);
        bool wiped = true;
        for (std::size_t i = 0; i < it->second; ++i)
            wiped = wiped && bytes[i] == 0;
        AppRun::releases().push_back(wiped);
        // Forgetting the address makes a second release of the same block count as a failure,
        // unless malloc has handed that address out again.
        live_blocks().erase(it);
    } else if (block != nullptr) {
        // A block the store never handed out: a text given back to the wrong allocator.
        ADD_FAILURE() << "a text that did not come from the history's allocator was released through it";
    }
    std::free(block);
}

const HistoryAllocator k_tracking_allocator{tracking_allocate, tracking_release};

}  // namespace

std::vector<bool>& AppRun::releases()
{
    static std::vector<bool> list;
    return list;
}

void AppRun::SetUp()
{
    // The list is static and outlives each fixture, so results of an earlier test would otherwise
    // be counted in this one.
    releases().clear();
    history_set_allocator(&k_tracking_allocator);
    auto driver = std::make_unique<pm::HeadlessDriver>();
    // Ownership moves to the window system on the next line; this plain pointer is what the test
    // scripts the driver through.
    m_driver = driver.get();
    pm::install_driver(std::move(driver));
}

void AppRun::TearDown()
{
    // Clearing comes before the allocator is reset, so that texts still held go back through
    // tracking_release, which knows them.
    history_clear();
    history_set_allocator(nullptr);
    live_blocks().clear();
}

void AppRun::then(std::function<void()> step) { m_driver->then(std::move(step)); }

int AppRun::run(std::vector<std::string> arguments)
{
    // Reached only when the program still waits after the test's last step.
    m_driver->then([] { ADD_FAILURE() << "the program did not end after the last step"; });
    arguments.insert(arguments.begin(), "ravlet");
    // The pointers lead into the strings of `arguments`, so the program's name is inserted first:
    // a later insertion could move them. With {"--minimized"} the program gets argc 2 and three
    // pointers, the last null.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int code = ravlet_main(static_cast<int>(arguments.size()), argv.data());
    // The driver ended with the program, so helpers that go through m_driver must not be called
    // from here on.
    m_driver = nullptr;
    return code;
}

HWND AppRun::main_frame() const { return window_titled("Ravlet6"); }

HWND AppRun::main_client() const { return WinWindowFromID(main_frame(), FID_CLIENT); }

std::vector<std::string> AppRun::list_items() const
{
    std::vector<std::string> items;
    const LONG count = static_cast<LONG>(LONGFROMMR(WinSendMsg(g_list_box, LM_QUERYITEMCOUNT, MPVOID, MPVOID)));
    for (LONG i = 0; i < count; ++i) {
        char text[256] = {};
        WinSendMsg(g_list_box, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text), MPFROMP(text));
        items.emplace_back(text);
    }
    return items;
}

int AppRun::selected_item() const { return list_selection(); }

pm::SurfaceId AppRun::surface_titled(const char* title) const
{
    const auto found = m_driver->surfaces_titled(title);
    return found.empty() ? 0 : found.back();
}

HWND AppRun::window_titled(const char* title) const { return pm::window_of_surface(surface_titled(title)); }

void AppRun::select_item(int index)
{
    // Home gives a known starting row, whatever was selected before: index 2 is then Home and two
    // Downs.
    m_driver->press_key(VK_HOME);
    for (int i = 0; i < index; ++i)
        m_driver->press_key(VK_DOWN);
}

void AppRun::choose_file_item(char letter)
{
    m_driver->press_char(U'f', KC_ALT);
    m_driver->press_char(static_cast<char32_t>(letter));
}

std::string AppRun::all_texts(HWND hwnd)
{
    if (hwnd == NULLHANDLE)
        return {};
    char text[1024] = {};
    WinQueryWindowText(hwnd, sizeof text, text);
    std::string all = std::string(text) + "\n";
    // Depth first, siblings from the top down: a window A with children B and C, where B holds D,
    // gives A, B, D, C.
    for (HWND child = WinQueryWindow(hwnd, QW_TOP); child != NULLHANDLE; child = WinQueryWindow(child, QW_NEXT))
        all += all_texts(child);
    return all;
}

void AppRun::save_png(HWND top, const char* name) const
{
    const std::string path = output_dir() + "/" + name + ".png";
    EXPECT_TRUE(pm::write_window_png(top, path.c_str())) << path;
}

std::vector<std::string> numbered_texts(int n, const char* prefix)
{
    std::vector<std::string> texts;
    for (int i = 1; i <= n; ++i)
        texts.push_back(prefix + std::to_string(i));
    return texts;
}

}  // namespace ravlet_test
