
class RavletExtension {
    enable() {
        this._shell = new RavletShell(ExtensionUtils.getSettings());
        this._shell.enable();
    }

    disable() {
        this._shell.disable();
        this._shell = null;
    }
}

// eslint-disable-next-line no-unused-vars
function init() {
    return new RavletExtension();
}
