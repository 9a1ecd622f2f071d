'use strict';
const test = require('node:test');
const assert = require('node:assert');

test('the add-on loads from its fixed path', () => {
  const varlo = require('..');
  assert.strictEqual(typeof varlo, 'object');
});
