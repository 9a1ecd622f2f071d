import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { banner } from './plugins/banner.js';

export default defineConfig({
  plugins: [react(), banner()],
  build: { outDir: 'dist', sourcemap: true },
});
