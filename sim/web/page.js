// The virtual camera's page: reads /camera/api/status every second and
// draws it; the buttons post to /camera/api/action. The browser keeps the
// camera account's Digest login for every request of the page.
"use strict";

const $ = (id) => document.getElementById(id);

function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = text;
  row.appendChild(td);
  return td;
}

function showIdentity(s) {
  const id = s.identity;
  $("title").textContent = id.name + " · " + id.model;
  document.title = id.name + " (" + id.mac + ")";
  const rows = [
    ["Name", id.name], ["Model", id.model], ["Manufacturer", id.manufacturer],
    ["Firmware", id.firmware], ["Hardware", id.hardware], ["MAC", id.mac],
    ["Endpoint", id.endpoint], ["Addresses", id.addresses.join(", ")],
    ["Kind", id.kind], ["Device service", s.deviceService],
    ["Authentication", s.authentication.device + " (streams: " + s.authentication.streams + ")"],
  ];
  const dl = $("identity");
  dl.replaceChildren();
  for (const [k, v] of rows) {
    const dt = document.createElement("dt");
    dt.textContent = k;
    const dd = document.createElement("dd");
    dd.textContent = v;
    dd.dataset.field = k.toLowerCase();
    dl.append(dt, dd);
  }
}

function showStreams(s) {
  const body = $("streams").tBodies[0];
  body.replaceChildren();
  for (const st of s.streams) {
    const tr = body.insertRow();
    cell(tr, st.name);
    cell(tr, st.url || "—");
    cell(tr, st.Encoding);
    cell(tr, st.Width + "×" + st.Height);
    cell(tr, st.Fps + " fps");
    cell(tr, st.Bitrate + " kbit/s");
    cell(tr, String(st.Iinterval));
    cell(tr, String(st.Quality));
  }
}

function showAlarms(s) {
  const p = $("alarms");
  p.replaceChildren();
  for (const a of s.alarms) {
    const span = document.createElement("span");
    const on = Number(a.Status) === 1;
    span.textContent = (a.AlarmName || "alarm") + ": " + (on ? "on" : "off") + "  ";
    if (on) span.className = "alarm-on";
    p.appendChild(span);
  }
}

function showRequests(s) {
  const body = $("requests").tBodies[0];
  body.replaceChildren();
  for (const r of s.requests) {
    const tr = body.insertRow();
    tr.className = r.outcome;
    cell(tr, new Date(r.time * 1000).toLocaleTimeString([], { hour12: false }) +
      "." + String(Math.floor((r.time * 1000) % 1000)).padStart(3, "0"));
    cell(tr, r.action === "-" ? r.uri : r.action);
    cell(tr, r.client);
    cell(tr, String(r.status));
    cell(tr, r.outcome);
  }
}

function clock(t) {
  if (!t || t <= 0) return "—";
  const d = new Date(t * 1000);
  return d.toLocaleTimeString([], { hour12: false });
}

// A pull point's last PullMessages answered; a push subscription's last
// Notify, its consumer's answer and how many were sent.
function delivery(sub, s) {
  if (!sub.lastDelivery) return "—";
  if (sub.kind === "pull point") return clock(sub.lastDelivery);
  const answer = sub.deliveryStatus ? String(sub.deliveryStatus) : "no answer yet";
  return clock(sub.lastDelivery) + " (" + answer + ", " + sub.deliveries + " sent)";
}

function showSubscriptions(s) {
  const body = $("subscriptions").tBodies[0];
  body.replaceChildren();
  for (const sub of s.subscriptions) {
    const tr = body.insertRow();
    if (sub.ended) tr.className = "ended";
    cell(tr, sub.kind);
    cell(tr, sub.path);
    cell(tr, clock(sub.firstSeen));
    cell(tr, sub.lastAction + " " + sub.lastStatus + " at " + clock(sub.last));
    cell(tr, delivery(sub, s));
    cell(tr, sub.ended ? "unsubscribed"
      : sub.expires > 0 ? clock(sub.expires) + (sub.announced ? "" : " (asked)") +
        (sub.expires < s.now ? " (past)" : "")
      : "not seen");
    cell(tr, String(sub.requests));
    cell(tr, sub.client || "—");
    cell(tr, sub.consumer ? "http://" + sub.consumer : "—");
  }
  $("tap-note").textContent = s.tap && !s.tap.on
    ? "The camera's traffic is not read (" + s.tap.note + "): Notify deliveries and the ends " +
      "the daemon announced are not shown." : "";
  const rtsp = $("rtsp").tBodies[0];
  rtsp.replaceChildren();
  for (const v of s.rtspSessions) {
    const tr = rtsp.insertRow();
    cell(tr, v.client);
    cell(tr, String(v.sessions));
  }
}

function showTester(s) {
  const select = $("scenario-file");
  const files = s.scenarios.files;
  if (select.options.length !== files.length ||
      [...select.options].some((o, i) => o.value !== files[i])) {
    select.replaceChildren(...files.map((f) => new Option(f, f)));
  }
  $("scenario-state").textContent = s.scenarios.running ? "playing " + s.scenarios.running : "";
  $("summary").textContent = s.scenarios.lastSummary || "none yet";
  $("stall-state").textContent = s.stallSeconds > 0
    ? "stalled, " + Math.ceil(s.stallSeconds) + " s left" : "";
}

let snapshotUrl = null;
async function refresh() {
  try {
    const res = await fetch("/camera/api/status", { cache: "no-store" });
    if (!res.ok) throw new Error("status " + res.status);
    const s = await res.json();
    showIdentity(s);
    showStreams(s);
    showAlarms(s);
    showRequests(s);
    showSubscriptions(s);
    showTester(s);
    snapshotUrl = s.snapshot;
    $("link").textContent = "up";
    $("link").className = "badge up";
  } catch (e) {
    $("link").textContent = "unreachable";
    $("link").className = "badge down";
  }
}

// The picture: the daemon's snapshot download, a new one each second. A
// frame still on its way is not asked for twice.
let picturePending = false;
function refreshPicture() {
  if (!snapshotUrl || picturePending) return;
  picturePending = true;
  const img = new Image();
  img.onload = () => { $("picture").src = img.src; picturePending = false; };
  img.onerror = () => { picturePending = false; };
  img.src = snapshotUrl + "&t=" + Date.now();
}

async function act(request, label) {
  let res, out = {};
  try {
    res = await fetch("/camera/api/action", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(request),
    });
    out = await res.json().catch(() => ({}));
  } catch (e) {
    res = { ok: false, status: e.message };
  }
  $("action-result").textContent = res.ok ? label + ": done" : label + " failed: " + (out.error || res.status);
  refresh();
}

for (const b of document.querySelectorAll("button[data-action]")) {
  const on = b.dataset.on === "1";
  b.addEventListener("click", () => act({ action: b.dataset.action, on }, b.textContent));
}
$("reboot").addEventListener("click", () => {
  if (confirm("Reboot the camera? It is away for a few seconds.")) act({ action: "reboot" }, "reboot");
});
$("stall").addEventListener("click", () => {
  const seconds = Number($("stall-seconds").value);
  act({ action: "stall", seconds }, "stall for " + seconds + " s");
});
$("scenario-start").addEventListener("click", () => {
  const name = $("scenario-file").value;
  if (name) act({ action: "scenario", name }, "scenario " + name);
});

refresh();
setInterval(refresh, 1000);
setInterval(refreshPicture, 1000);
