import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The version shown before UpdateService answers is the one the native build carries.
function projectVersion(): string {
  try {
    const cmake = readFileSync(fileURLToPath(new URL('../CMakeLists.txt', import.meta.url)), 'utf8');
    return /project\(\s*kelvarine\s+VERSION\s+([0-9][0-9A-Za-z.+-]*)/i.exec(cmake)?.[1] ?? '0.0.0';
  } catch {
    return '0.0.0';
  }
}

// The page carries two style sheets: base.css (tokens, type, brand) is its own
// build entry, linked ahead of the app's sheet.
function baseStylesheet(): Plugin {
  return {
    name: 'kelvarine-base-stylesheet',
    transformIndexHtml: {
      order: 'post',
      handler: (html, ctx) =>
        html.replace(
          '</title>',
          `</title>\n    <link rel="stylesheet" href="${ctx.server ? '/src/styles/base.css' : './assets/base.css'}" />`,
        ),
    },
  };
}

const websiteUrl = process.env.KELVARINE_WEBSITE_URL ?? 'https://kelvarine.example/';
// `npm run dev` against a running devserver: KELVARINE_DEVSERVER_URL=http://127.0.0.1:PORT
const devserverUrl = process.env.KELVARINE_DEVSERVER_URL;

export default defineConfig({
  base: './',
  plugins: [react(), baseStylesheet()],
  define: {
    __APP_VERSION__: JSON.stringify(process.env.KELVARINE_VERSION ?? projectVersion()),
    __WEBSITE_URL__: JSON.stringify(websiteUrl),
  },
  // The devserver answers only requests addressed to its own host and port.
  server: devserverUrl ? { proxy: { '/api': { target: devserverUrl, changeOrigin: true } } } : undefined,
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // Stable names: the native build embeds these files by path.
    rolldownOptions: {
      input: { app: 'index.html', base: 'src/styles/base.css' },
      output: {
        entryFileNames: 'assets/app.js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['tests/setup.ts'],
    include: ['tests/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // The suite shares a few cores with native builds; a starved render test
    // takes several seconds of wall time without being stuck.
    testTimeout: 20_000,
  },
});
