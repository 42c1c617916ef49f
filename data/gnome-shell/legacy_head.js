// Ravlet's GNOME Shell extension for GNOME Shell 43 and 44 (imports of the legacy kind), made
// by the build from ravlet_shell.js.
'use strict';

const {Gio, GLib, Meta, Shell} = imports.gi;
const Main = imports.ui.main;
const ExtensionUtils = imports.misc.extensionUtils;

// The program this extension starts: the installed Ravlet, never one a caller names.
const RAVLET_PROGRAM = '@RAVLET_PROGRAM@';

