// Loads the module form and checks its shape: a default export that is an extension class with
// enable and disable, made from the stub's base class.
import RavletExtension from './extension.js';
import {Extension} from './extension_stub.js';
import System from 'system';

const problems = [];
if (typeof RavletExtension !== 'function')
    problems.push('the default export is no class');
else if (!(RavletExtension.prototype instanceof Extension))
    problems.push('the default export does not extend Extension');
for (const method of ['enable', 'disable']) {
    if (typeof RavletExtension?.prototype?.[method] !== 'function')
        problems.push(`no ${method}()`);
}
if (problems.length) {
    printerr(`module form: ${problems.join(', ')}`);
    System.exit(1);
}
print('module form: loads, and its default export is an extension');
