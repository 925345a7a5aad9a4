// A service worker that does nothing but exist, for the features page.
self.addEventListener('fetch', () => {});
