// Shared helpers of the Tarvoni session helper: whether the page shows a signed-in YouTube user.
"use strict";

var tarvoniSession = {
  // YouTube shows an avatar button only to a signed-in user, and a "Sign in" link otherwise.
  isSignedIn: function (doc) {
    if (doc.querySelector("#avatar-btn, button#avatar-btn, ytd-topbar-menu-button-renderer img#img")) return true;
    return false;
  },
  bannerId: "tarvoni-session-banner",
};
