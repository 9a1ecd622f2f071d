'use strict';
// `Resolver.prototype.resolve`: a small JavaScript function over three native ones. The engine
// reads the option fields far faster than Node-API property reads; it reads them in the same
// order as the native reader, stopping at the first one that is not a string, and anything but
// a plain object goes to the native reader with its exact errors. The native functions return
// the packed result (lib/packed-result.js).
const { LAYOUT, decodeResolveResult: decode, isRepeatable } = require('./packed-result.js');

// natives.handle(self) gives the handle that natives.fields(handle, filename, specifierType,
// parent, packageConditions) takes; natives.fieldError(self, index, value),
// natives.whole(self, options).
function makeResolve(natives) {
  const { handle, fields, fieldError, whole } = natives;
  // Each resolver's handle, kept exactly as long as the resolver (so its native record, freed
  // with the resolver, outlives every use). Asking for it unwraps `this`, with the unwrap's own
  // error for anything that is not a Resolver.
  const handles = new WeakMap();
  const handleOf = (self) => {
    let h = handles.get(self);
    if (h === undefined) handles.set(self, (h = handle(self)));
    return h;
  };
  // Packed answers the native side marked repeatable, per resolver, specifier type, parent and
  // filename (calls without packageConditions only).
  const answers = new WeakMap();
  // Sibling files that import the same module mostly get the same answer, lists and all: an
  // answer equal to the last one stored for the same filename is kept as that one text. (A
  // table of every distinct text would hash each new answer whole, a cost on every first call.)
  const latest = new WeakMap();
  const remember = (self, specifierType, parent, filename, packed) => {
    let byType = answers.get(self);
    let lastByName;
    if (byType === undefined) {
      answers.set(self, (byType = new Map()));
      latest.set(self, (lastByName = new Map()));
    } else {
      lastByName = latest.get(self);
    }
    const last = lastByName.get(filename);
    if (last === packed) packed = last;
    else lastByName.set(filename, packed);
    let byParent = byType.get(specifierType);
    if (byParent === undefined) byType.set(specifierType, (byParent = new Map()));
    let byName = byParent.get(parent);
    if (byName === undefined) byParent.set(parent, (byName = new Map()));
    byName.set(filename, packed);
  };
  return function resolve(options) {
    if (typeof options !== 'object' || options === null) return decode(whole(this, options));
    const filename = options.filename;
    if (typeof filename !== 'string') return fieldError(this, 0, filename);
    const specifierType = options.specifierType;
    if (typeof specifierType !== 'string') return fieldError(this, 1, specifierType);
    const parent = options.parent;
    if (typeof parent !== 'string') return fieldError(this, 2, parent);
    const packageConditions = options.packageConditions;
    if (packageConditions !== undefined) {
      return decode(fields(handleOf(this), filename, specifierType, parent, packageConditions));
    }
    const known = answers.get(this)?.get(specifierType)?.get(parent)?.get(filename);
    if (known !== undefined) return decode(known);
    const packed = fields(handleOf(this), filename, specifierType, parent, undefined);
    if (isRepeatable(packed)) remember(this, specifierType, parent, filename, packed);
    return decode(packed);
  };
}

// Throws unless the native encoder's table (rows of [group, name, value]) is exactly the
// decoder's LAYOUT: a mismatch would decode every result wrongly.
function checkLayout(rows) {
  const seen = {};
  for (const [group, name, value] of rows) {
    if (LAYOUT[group]?.[name] !== value) {
      throw new Error(`packed result layout differs: ${group}.${name} is ${value} natively, ${LAYOUT[group]?.[name]} in lib/packed-result.js`);
    }
    (seen[group] ??= new Set()).add(name);
  }
  for (const [group, names] of Object.entries(LAYOUT)) {
    for (const name of Object.keys(names)) {
      if (!seen[group]?.has(name)) throw new Error(`packed result layout differs: ${group}.${name} is not in the native table`);
    }
  }
}

// Takes the natives off the class and puts `resolve` on its prototype, as a plain writable,
// enumerable, configurable method like the other.
function installResolve(Resolver) {
  const natives = Resolver.natives;
  delete Resolver.natives;
  checkLayout(natives.layout);
  Object.defineProperty(Resolver.prototype, 'resolve', {
    value: makeResolve(natives),
    writable: true,
    enumerable: true,
    configurable: true,
  });
}

module.exports = { makeResolve, checkLayout, installResolve };
