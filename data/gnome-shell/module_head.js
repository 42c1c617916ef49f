// Ravlet's GNOME Shell extension for GNOME Shell 45 and later (ES modules), made by the build
// from ravlet_shell.js.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

// The program this extension starts: the installed Ravlet, never one a caller names.
const RAVLET_PROGRAM = '@RAVLET_PROGRAM@';

