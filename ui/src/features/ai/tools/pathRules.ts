// Path and address rules of the tools' own checks.

/** A POSIX path with repeated slashes, "." and ".." resolved and trailing slashes dropped. */
export function normalizePosixPath(path: string): string {
  const absolute = path.startsWith('/');
  const parts: string[] = [];
  for (const segment of path.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (parts.length > 0 && parts[parts.length - 1] !== '..') parts.pop();
      else if (!absolute) parts.push('..');
      continue;
    }
    parts.push(segment);
  }
  const joined = parts.join('/');
  if (absolute) return `/${joined}`;
  return joined === '' ? '.' : joined;
}

const CRITICAL_PATHS = new Set([
  '/', '/etc', '/usr', '/bin', '/sbin', '/var', '/tmp', '/root', '/home', '/System', '/Library', '/private', '/boot', '/dev', '/proc', '/sys',
]);

/** The normalised path when removing it would remove a critical system folder, else null. */
export function criticalSystemPath(path: string): string | null {
  const normalized = normalizePosixPath(path.trim());
  return CRITICAL_PATHS.has(normalized) ? normalized : null;
}

const inRange = (octets: number[], first: number, secondMin = 0, secondMax = 255) =>
  octets[0] === first && octets[1] >= secondMin && octets[1] <= secondMax;

function isPrivateIpv4(host: string): boolean {
  if (!/^\d{1,3}(\.\d{1,3}){3}$/.test(host)) return false;
  const octets = host.split('.').map(Number);
  if (octets.some((octet) => octet > 255)) return false;
  return inRange(octets, 127) || inRange(octets, 10) || inRange(octets, 172, 16, 31) || inRange(octets, 192, 168, 168);
}

// An IPv4 address written as IPv6 (the URL parser gives `[::ffff:7f00:1]` for ::ffff:127.0.0.1)
// reaches the same host as the IPv4 itself.
function mappedIpv4(host: string): string | null {
  const match = /^\[::ffff:([0-9a-f]{1,4}):([0-9a-f]{1,4})\]$/.exec(host);
  if (!match) return null;
  const [high, low] = [parseInt(match[1], 16), parseInt(match[2], 16)];
  return [high >> 8, high & 255, low >> 8, low & 255].join('.');
}

/** True for localhost, the loopback and unspecified addresses and the private IPv4 ranges. */
export function isPrivateHost(hostname: string): boolean {
  const host = hostname.toLowerCase();
  const ipv4 = mappedIpv4(host) ?? host;
  return host === 'localhost' || host === '::1' || host === '[::1]' || host === '[::]' || ipv4 === '0.0.0.0' || isPrivateIpv4(ipv4);
}
