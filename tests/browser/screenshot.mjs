// A PNG of a page of the virtual camera, for docs/: node screenshot.mjs URL
// OUT.png [PASSWORD]. Logs in as admin with PASSWORD (CAMERA_PASSWORD) and
// waits two refreshes of the page before taking it. Debian's Chromium.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

const [url, out, pw] = process.argv.slice(2);
if (!url || !out) {
  console.error("usage: node screenshot.mjs URL OUT.png [PASSWORD]");
  process.exit(2);
}
const profile = mkdtempSync(join(tmpdir(), "onvif-shot-"));
const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args,
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.authenticate({ username: "admin", password: pw || process.env.CAMERA_PASSWORD });
  await page.goto(url, { waitUntil: "load" });
  await new Promise((r) => setTimeout(r, 2500));
  await page.screenshot({ path: out, fullPage: true });
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
