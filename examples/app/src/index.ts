import { format } from './utils/format';
import { add } from '#utils/math';
import config from '#config';
import { Button } from '@/components/button';
import feature from 'pkg-exports/feature';
import { shout } from 'linked-lib';
import { h } from 'react';
import './polyfill.js';
import { BUILD, SQUARES } from './build-info';

console.log(format(add(1, 2)), config, Button, feature, shout('hi'), h);
console.log('built:', BUILD.name, BUILD.version, SQUARES.join(' '));
