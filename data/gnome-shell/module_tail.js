
export default class RavletExtension extends Extension {
    enable() {
        this._shell = new RavletShell(this.getSettings());
        this._shell.enable();
    }

    disable() {
        this._shell.disable();
        this._shell = null;
    }
}
