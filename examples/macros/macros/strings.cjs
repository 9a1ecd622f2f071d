// A CommonJS macro module, imported as a namespace.
exports.shout = (text) => `${text.toUpperCase()}!`;
exports.repeat = (text, times) => Array.from({ length: times }, () => text).join(' ');
