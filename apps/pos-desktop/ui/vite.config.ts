// Build of the page that the program embeds: one HTML document, one script,
// one stylesheet and the self-hosted fonts, all under /assets/.
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The fontsource stylesheets list a .woff fallback after each .woff2 face.
// Every web view the program runs in reads WOFF2, so the fallback would only
// add dead files to the executable: drop it from the source text.
function woff2Only(): Plugin {
  return {
    name: 'carbunex-woff2-only',
    enforce: 'pre',
    transform(code, id) {
      if (!/@fontsource[\\/].*\.css$/.test(id)) return null;
      return { code: code.replace(/,\s*url\([^)]*\.woff\)\s*format\('woff'\)/g, ''), map: null };
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [woff2Only(), react()],
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // Fonts stay separate files: the shell serves them from its asset table.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
});
