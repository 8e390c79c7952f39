// Tells the user, on YouTube in Tarvoni's own Chrome profile, whether Tarvoni can use this session.
"use strict";

(function () {
  function render() {
    var signedIn = tarvoniSession.isSignedIn(document);
    var banner = document.getElementById(tarvoniSession.bannerId);
    if (!banner) {
      banner = document.createElement("div");
      banner.id = tarvoniSession.bannerId;
      document.body.appendChild(banner);
    }
    banner.textContent = signedIn
      ? "Tarvoni: sesi YouTube tersimpan. Jendela ini boleh ditutup."
      : "Tarvoni: login ke YouTube di jendela ini agar unduhan yang ditolak dapat memakai sesi ini.";
    banner.className = signedIn ? "tarvoni-ok" : "tarvoni-wait";
  }
  render();
  setInterval(render, 3000);
})();
