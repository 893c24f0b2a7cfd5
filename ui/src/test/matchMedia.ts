// jsdom has no media queries; xterm asks for the pixel ratio's.
export function installMatchMedia(): void {
  window.matchMedia = (query: string) =>
    ({ matches: false, media: query, addListener: () => undefined, removeListener: () => undefined, addEventListener: () => undefined, removeEventListener: () => undefined }) as unknown as MediaQueryList;
}
