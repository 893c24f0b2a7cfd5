// The start of every page script of the collaboration tests and benchmarks: `entry`, the page
// module they installed, and `waitUntil`, which waits for a condition in the page.
export function pageScript(entryPath, timeoutMs = 30000) {
  return `
  const entry = window.__pageModules[${JSON.stringify(entryPath)}];
  const waitUntil = async (condition, what) => {
    const deadline = Date.now() + ${timeoutMs};
    while (!condition()) {
      if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  };`;
}
