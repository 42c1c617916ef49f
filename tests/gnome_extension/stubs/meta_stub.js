// Stands in for mutter's Meta, which only the shell can load.
export default {SelectionType: {SELECTION_CLIPBOARD: 1}, KeyBindingFlags: {NONE: 0}, WindowType: {NORMAL: 0}};
