// Pictures named in stored records (queue items, history): a local picture is kept as its path,
// and its local-file address is made when it is shown, since that address (the shell's port and
// per-run token) holds for one run only. Records of earlier runs may still hold such an address:
// its path is taken back out of it.
import { localFileAddress } from "./core";

const WEB_ADDRESS = /^(https?:|data:|blob:|asset:)/i;
// "http://127.0.0.1:<port>/<token>/<encoded path>" of the loopback server, or the fallback scheme.
const LOCAL_FILE_ADDRESS = /^(?:http:\/\/127\.0\.0\.1:\d+\/[A-Za-z0-9_-]+|tarvoni-file:\/\/localhost)\/([^/?#]+)$/;

/** The local path inside a local-file address of any run, or null. */
export function pathOfLocalFileAddress(address: string): string | null {
  const match = LOCAL_FILE_ADDRESS.exec(address);
  if (!match) return null;
  try {
    const path = decodeURIComponent(match[1]);
    return path.startsWith("/") ? path : null;
  } catch {
    return null;
  }
}

/** The address a stored picture loads from in this run. */
export function storedPictureAddress(stored: string): string {
  const path = pathOfLocalFileAddress(stored);
  if (path !== null) return localFileAddress(path);
  return WEB_ADDRESS.test(stored) ? stored : localFileAddress(stored);
}
