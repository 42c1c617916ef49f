// Stands in for resource:///org/gnome/shell/extensions/extension.js.
export class Extension {
    getSettings() {
        return null;
    }
}
