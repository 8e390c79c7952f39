// A stand-in for TikTok's site on the loopback (the program's setting TARVONI_TIKTOK_WEB_ORIGIN
// points the TikTok Live login window at `origin`). Its login page reports what the page can see
// of the program: a request "/probe?bridge=<type of the host object>&channel=<type of the command
// channel>". `seen` lists the paths asked for, in order.
import http from "node:http";

export async function startFakeTikTok() {
  const seen = [];
  const server = http.createServer((request, response) => {
    seen.push(request.url);
    if (request.url.startsWith("/login")) {
      response.writeHead(200, { "content-type": "text/html" });
      response.end(`<!doctype html><title>login</title><script>
        const handlers = window.webkit && window.webkit.messageHandlers;
        fetch('/probe?bridge=' + typeof window.__TARVONI_SHELL__ +
              '&channel=' + typeof (handlers && handlers.tarvoni));
      </script>`);
      return;
    }
    response.writeHead(204);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, seen, origin: `http://127.0.0.1:${server.address().port}` };
}
