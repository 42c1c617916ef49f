// Stands in for resource:///org/gnome/shell/ui/main.js: what the extension imports of it.
export const wm = {addKeybinding() {}, removeKeybinding() {}};
export function activateWindow() {}
