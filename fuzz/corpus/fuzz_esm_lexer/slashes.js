a = b / c / d;
x = /import('y')[/]/g;
if (a) /re/.test(s);
class A { import(a) { return `${ {a}.a }` } }
'\u0041\x4';
