"use strict";
// The live view's page: the video is an MJPEG <img>; the facts and the
// state come from /state; buttons POST JSON to the page's own actions.
(function () {
  const $ = (id) => document.getElementById(id);
  let recording = false;
  let ended = false;

  function say(text) { $("status").textContent = text; }

  async function post(path, body) {
    const response = await fetch(path, {
      method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body || {}), credentials: "same-origin", cache: "no-store" });
    if (!response.ok) {
      let text = response.statusText;
      try { text = (await response.json()).error; } catch (e) { /* not JSON */ }
      throw new Error(text);
    }
    return response;
  }

  function act(path, body) {
    return post(path, body).catch((error) => { say(error.message); return null; });
  }

  function show(state) {
    $("alias").textContent = state.alias || state.device;
    document.title = "Live view: " + (state.alias || state.device);
    $("facts").textContent = [state.device, state.model, "channel " + state.channel, state.quality,
      state.fps.toFixed(1) + " frames/s", state.viewers + (state.viewers === 1 ? " viewer" : " viewers")]
      .filter(Boolean).join(" \u00b7 ");
    $("ptz").hidden = !state.ptz;
    const message = $("message");
    message.hidden = state.status === "live";
    message.textContent = state.status === "starting" ? "Waiting for the first picture\u2026" : state.message;
    recording = state.recording !== null;
    const button = $("record");
    button.textContent = recording ? "Stop recording" : "Start recording";
    button.classList.toggle("recording", recording);
    if (recording) {
      $("recording").textContent = "recording " + state.recording.elapsed.toFixed(0) + " s: " + state.recording.path;
    } else if (state.last_recording) {
      const done = state.last_recording;
      $("recording").textContent = done.error ? "recording failed: " + done.error
        : "saved " + done.path + " (" + done.duration + " s, " + done.frames + " frames)";
    }
  }

  async function poll() {
    try {
      const response = await fetch("/state", { credentials: "same-origin", cache: "no-store" });
      if (!response.ok) throw new Error(response.statusText);
      show(await response.json());
    } catch (error) {
      if (!ended) {
        ended = true;
        const message = $("message");
        message.hidden = false;
        message.textContent = "The live view has ended (the tool was closed).";
      }
      return;
    }
    setTimeout(poll, 500);
  }

  document.querySelectorAll("[data-ptz]").forEach((button) => {
    button.addEventListener("click", () => act("/ptz", { action: button.dataset.ptz }));
  });
  document.querySelectorAll("[data-zoom]").forEach((button) => {
    // Zooms while pressed.
    button.addEventListener("pointerdown", () => act("/ptz", { action: button.dataset.zoom }));
    ["pointerup", "pointerleave"].forEach((name) => button.addEventListener(name, (event) => {
      if (event.buttons === 0 && name === "pointerleave") return;
      act("/ptz", { action: "stop" });
    }));
  });

  $("snapshot").addEventListener("click", async () => {
    const response = await act("/snapshot", {});
    if (!response) return;
    const match = /filename="([^"]+)"/.exec(response.headers.get("Content-Disposition") || "");
    const link = document.createElement("a");
    link.href = URL.createObjectURL(await response.blob());
    link.download = match ? match[1] : "snapshot.jpg";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    say("snapshot saved as " + link.download);
  });

  $("record").addEventListener("click", async () => {
    const response = await act("/record", { action: recording ? "stop" : "start" });
    if (response) show(await response.json());
  });

  $("video").addEventListener("error", () => {
    // The stream's connection broke (a viewer that fell behind is dropped): join again.
    if (!ended) setTimeout(() => { $("video").src = "/stream?" + Date.now(); }, 1000);
  });

  poll();
}());
