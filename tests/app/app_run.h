// One run of the real program on the headless driver, scripted step by step, with the views a
// test needs: the list as the user sees it, the windows on screen, the clipboard.
#pragma once

#include "platform/drivers/headless/headless_driver.h"
#include "platform/pm.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

int ravlet_main(int argc, char** argv);

namespace ravlet_test {

class AppRun : public ::testing::Test {
public:
    // For every text whose memory the store gave back: whether all its bytes were zero by then.
    static std::vector<bool>& releases();

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program with `arguments` on its command line until it ends; returns its exit code. Steps queued with
    // then() run, one each time the program waits for input; the last step should end the program, and the run fails
    // when the program still waits after it. The driver belongs to the program and is gone once run() returns.
    int run(std::vector<std::string> arguments = {});
    void then(std::function<void()> step);
    pm::HeadlessDriver& driver() { return *m_driver; }

    // --- What the user sees --------------------------------------------------------------
    HWND main_frame() const;
    HWND main_client() const;
    // The summary lines of the list, top first.
    std::vector<std::string> list_items() const;
    int selected_item() const;
    // The visible surface titled `title` (0 when none, the newest when several).
    pm::SurfaceId surface_titled(const char* title) const;
    // The top-level window of that surface.
    HWND window_titled(const char* title) const;

    // --- What the user does ----------------------------------------------------------------
    // Another program copies `text`.
    void peer_copies(const std::string& text) { m_driver->peer_sets_clipboard(text); }
    // Selects list item `index` with Home and Down.
    void select_item(int index);
    // Opens the File menu with Alt+F and chooses the item with mnemonic `letter`.
    void choose_file_item(char letter);
    // Ends the program through File > Quit.
    void quit() { choose_file_item('q'); }

    // The texts of a window and of all its descendants, one a line.
    static std::string all_texts(HWND hwnd);

    // Saves a PNG of a top-level window into the test output folder.
    void save_png(HWND top, const char* name) const;

private:
    pm::HeadlessDriver* m_driver = nullptr;
};

// "text 1", "text 2", ... : n distinct texts.
std::vector<std::string> numbered_texts(int n, const char* prefix = "text ");

}  // namespace ravlet_test
