// The camera's web page in headless Chromium: it shows the camera's
// identity as camsim holds it, "motion on" reaches a pull point of the
// daemon, and a client's request appears in the request list within 2 s.
// Run by run-page-test --browser, which starts the camera.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import puppeteer from "puppeteer-core";

const base = process.env.CAMERA_URL;
const password = process.env.CAMERA_PASSWORD;
const camsimctl = process.env.CAMSIMCTL;
let failed = 0;

function check(what, ok, detail = "") {
  console.log((ok ? "ok: " : "FAIL: ") + what + (ok || !detail ? "" : ": " + detail));
  if (!ok) failed++;
}

function ctl(...args) {
  return execFileSync(camsimctl, args, { encoding: "utf8" });
}

// A SOAP request through the camera's web server with HTTP Digest (curl).
function soap(path, body, auth = true) {
  const envelope =
    '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"' +
    ' xmlns:tds="http://www.onvif.org/ver10/device/wsdl"' +
    ' xmlns:tev="http://www.onvif.org/ver10/events/wsdl"><s:Body>' + body + "</s:Body></s:Envelope>";
  const args = ["-s", "-H", "Content-Type: application/soap+xml", "--data-binary", envelope];
  if (auth) args.push("--digest", "-u", "admin:" + password);
  return execFileSync("curl", [...args, base + path], { encoding: "utf8" });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A name of this run's own, so the page cannot show it from anywhere but camsim.
const name = "page-test-" + process.pid;
ctl("state", "put", "/Core/Version", JSON.stringify({ DeviceName: name }));
const eth = JSON.parse(ctl("state", "get", "/NetWork/NetAttr/Eth/0"));

const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--user-data-dir=" + process.env.BROWSER_PROFILE];
// Chromium refuses its sandbox as root only.
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
mkdirSync(process.env.BROWSER_PROFILE, { recursive: true });
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM, headless: true, args });
try {
  const page = await browser.newPage();
  await page.authenticate({ username: "admin", password });
  const res = await page.goto(base + "/", { waitUntil: "load" });
  check("the page loads with the camera's account", res && res.status() === 200, res && res.status());

  const field = (f) => page.$eval(`#identity dd[data-field="${f}"]`, (e) => e.textContent).catch(() => "");
  await page.waitForSelector('#identity dd[data-field="mac"]', { timeout: 5000 }).catch(() => {});
  check("the page shows the camera's name", (await field("name")) === name, await field("name"));
  check("the page shows the camera's MAC", (await field("mac")) === eth.MacAddr, await field("mac"));
  const service = await field("device service");
  check("the page shows the device service URL", service === base + "/onvif/device_service", service);
  const streams = await page.$$eval("#streams tbody tr", (rows) => rows.map((r) => r.innerText));
  check("the page lists three streams", streams.length === 3, JSON.stringify(streams));
  check("the main stream shows its encoder settings", /1920×1080/.test(streams[0] || ""), streams[0]);

  // The live picture: the daemon's snapshot, loaded by the browser.
  await page.waitForFunction(() => {
    const img = document.getElementById("picture");
    return img.complete && img.naturalWidth > 0;
  }, { timeout: 5000 }).then(() => check("the live picture shows a snapshot", true))
    .catch(() => check("the live picture shows a snapshot", false));

  // "motion on" reaches a pull point created before it.
  const created = soap("/onvif/Events", "<tev:CreatePullPointSubscription/>");
  const address = (created.match(/<wsa5:Address>([^<]*)<\/wsa5:Address>/) || [])[1] || "";
  const path = address.replace(/^https?:\/\/[^/]+/, "");
  check("a pull point is created", path.includes("/onvif/Events/PullPoint"), created.slice(0, 300));
  await page.click("#motion-on");
  let motion = false;
  for (let i = 0; i < 10 && !motion; i++) {
    const pulled = soap(path, "<tev:PullMessages><tev:Timeout>PT1S</tev:Timeout>" +
      "<tev:MessageLimit>10</tev:MessageLimit></tev:PullMessages>", false);
    motion = /Name="IsMotion"\s+Value="true"/.test(pulled);
  }
  check("pressing motion on makes the pull point see the alarm", motion);
  await page.click("#motion-off");
  // The pull point shows with its last delivery.
  const listed = await page.waitForFunction((p) =>
    [...document.querySelectorAll("#subscriptions tbody tr")].some((r) =>
      r.cells[1].textContent === p && r.cells[4].textContent !== "—"),
  { timeout: 2000, polling: 100 }, path).then(() => true).catch(() => false);
  check("the pull point is listed with its last delivery", listed);

  // A client's request appears in the list within 2 s.
  const before = Date.now() / 1000;
  soap("/onvif/device_service", "<tds:GetScopes/>");
  const seen = await page.waitForFunction((t) => {
    return [...document.querySelectorAll("#requests tbody tr")].some((r) => {
      const c = r.cells;
      return c[1].textContent === "GetScopes" && c[4].textContent === "authorized" &&
        c[2].textContent === "127.0.0.1";
    });
  }, { timeout: 2000, polling: 100 }, before).then(() => true).catch(() => false);
  check("a request made by the test is in the request list within 2 s", seen);
  // The web server's refusal shows as refused: curl's Digest login starts
  // with a leg without credentials (and without its body), which gets 401.
  const rows = () => page.$$eval("#requests tbody tr", (rs) => rs.map((r) =>
    [...r.cells].map((c) => c.textContent)));
  const countRefused = async () => (await rows()).filter((c) => c[4] === "refused").length;
  const refusedBefore = await countRefused();
  soap("/onvif/device_service", "<tds:GetUsers/>");
  let refused = false;
  for (let i = 0; i < 20 && !refused; i++) {
    refused = (await countRefused()) > refusedBefore;
    if (!refused) await sleep(100);
  }
  check("a refused request shows as refused", refused, JSON.stringify((await rows()).slice(0, 4)));
  const own = await page.$$eval("#requests tbody tr", (rows) =>
    rows.filter((r) => r.cells[1].textContent.includes("GetSnapshot")).length);
  check("the page's own picture refresh is not in the list", own === 0, own + " rows");

  // The stall button: the page shows the stall while it lasts, and its end.
  await page.$eval("#stall-seconds", (e) => { e.value = "2"; });
  await page.click("#stall");
  const stalled = await page.waitForFunction(() =>
    /stalled, \d+ s left/.test(document.getElementById("stall-state").textContent),
  { timeout: 2000, polling: 100 }).then(() => true).catch(() => false);
  check("pressing stall shows the stall", stalled);
  const over = await page.waitForFunction(() =>
    document.getElementById("stall-state").textContent === "",
  { timeout: 5000, polling: 200 }).then(() => true).catch(() => false);
  check("the stall ends after its seconds", over);
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
