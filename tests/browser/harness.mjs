// What the browser tests share: tokencat serve started on a free loopback port, headless
// Chromium through puppeteer-core, and a page that fails the test on any error, any request to
// another origin or any alert.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createInterface } from "node:readline";

export const chromium = process.env.CHROMIUM || "/usr/bin/chromium";

// puppeteer-core, or null with the reason to skip.
export async function loadPuppeteer() {
  if (!existsSync(chromium)) return { skip: `no Chromium at ${chromium}` };
  try {
    return { puppeteer: (await import("puppeteer-core")).default };
  } catch {
    return { skip: "no node_modules (run npm ci in tests/browser)" };
  }
}

// Starts `tokencat ARGUMENTS... serve` and resolves to { url, stop } once it listens.
export function startServer(tokencat, args, timeoutMs = 90000) {
  const server = spawn(tokencat, [...args, "serve"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { server.kill("SIGTERM"); reject(new Error("tokencat serve did not start")); }, timeoutMs);
    createInterface({ input: server.stdout }).on("line", (line) => {
      const match = /^listening on (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (!match) return;
      clearTimeout(timer);
      resolve({ url: match[1], stop: () => server.kill("SIGTERM") });
    });
    server.on("exit", (code) => { clearTimeout(timer); reject(new Error(`tokencat serve exited with ${code}`)); });
  });
}

export function launch(puppeteer, extraArguments = []) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions", ...extraArguments],
  });
}

// A page of the browser on url whose faults go to failures.
export async function openPage(browser, url, failures, viewport = { width: 1280, height: 820 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on("pageerror", (error) => failures.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") failures.push(`console: ${message.text()}`);
  });
  page.on("request", (request) => {
    if (!request.url().startsWith(url)) failures.push(`fetched from outside: ${request.url()}`);
  });
  await page.evaluateOnNewDocument(() => { window.alert = () => { window.__alerted = true; }; });
  await page.goto(url, { waitUntil: "networkidle0" });
  await page.waitForFunction(() => document.querySelectorAll("#tree [role=treeitem]").length > 0);
  return page;
}

// Waits until the filter box shows the answer to the last request it made.
export function settled(page) {
  return page.waitForFunction(() => {
    const filter = document.querySelector("#filter");
    return filter.dataset.asked !== undefined && filter.dataset.asked === filter.dataset.answered;
  }, { timeout: 10000 });
}

// Puts text into the filter box as typed, and waits for its answer.
export async function typeFilter(page, text) {
  const before = await page.$eval("#filter", (filter) => { filter.focus(); filter.select(); return filter.value; });
  if (before !== "") await page.keyboard.press("Backspace");
  await page.keyboard.type(text);
  await settled(page);
}

export function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}
