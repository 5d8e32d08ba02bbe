// The fleet's overview at the recorder side: every camera with its state and
// a link to its own page, read from /fleet/api/cameras every two seconds.
"use strict";

function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = text;
  row.appendChild(td);
  return td;
}

async function refresh() {
  const badge = document.getElementById("summary");
  try {
    const res = await fetch("/fleet/api/cameras", { cache: "no-store" });
    if (!res.ok) throw new Error("status " + res.status);
    const { cameras } = await res.json();
    const body = document.getElementById("cameras").tBodies[0];
    body.replaceChildren();
    for (const c of cameras) {
      const tr = body.insertRow();
      tr.className = "state-" + c.state;
      cell(tr, String(c.index));
      cell(tr, c.name || "—");
      cell(tr, c.model || "—");
      cell(tr, c.mac || "—");
      cell(tr, c.address || "—");
      cell(tr, c.state);
      const alarm = cell(tr, c.alarm || "");
      if (c.alarm) alarm.className = "alarm-on";
      const link = cell(tr, "");
      if (c.page) {
        const a = document.createElement("a");
        a.href = c.page;
        a.textContent = c.page;
        link.appendChild(a);
      }
    }
    const up = cameras.filter((c) => c.state === "up").length;
    badge.textContent = up + " of " + cameras.length + " up";
    badge.className = "badge " + (up === cameras.length ? "up" : "down");
  } catch (e) {
    badge.textContent = "unreachable";
    badge.className = "badge down";
  }
}

refresh();
setInterval(refresh, 2000);
