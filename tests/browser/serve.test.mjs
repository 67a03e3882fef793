// Drives tokencat serve's page in headless Chromium: completion (components, then designators,
// keyboard navigation), the near matches of a typo, a value table, escaping of catalogue texts
// that hold markup, and a screenshot.
//
//   node serve.test.mjs TOKENCAT SCREENSHOT.png [TOKENCAT ARGUMENTS...]
//
// Exits 77 (skipped) with one line when Chromium or node_modules is missing.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createInterface } from "node:readline";
import assert from "node:assert/strict";

const [tokencat, screenshot, ...tokencatArguments] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
if (!existsSync(chromium)) { console.log(`skipped: no Chromium at ${chromium}`); process.exit(77); }
let puppeteer;
try {
  puppeteer = (await import("puppeteer-core")).default;
} catch {
  console.log("skipped: no node_modules (run npm ci in tests/browser)");
  process.exit(77);
}

const server = spawn(tokencat, [...tokencatArguments, "serve"], { stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((resolve, reject) => {
  const lines = createInterface({ input: server.stdout });
  lines.on("line", (line) => {
    const match = /^listening on (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
    if (match) resolve(match[1]);
  });
  server.on("exit", (code) => reject(new Error(`tokencat serve exited with ${code}`)));
  setTimeout(() => reject(new Error("tokencat serve did not start")), 20000);
});

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions"],
});
const failures = [];
let step = "start";
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 820 });
  page.on("pageerror", (error) => failures.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    // An unknown token is a 404 from /api/token, which Chromium logs; anything else is a fault.
    if (message.type() === "error" && !/status of 404/.test(message.text())) failures.push(`console: ${message.text()}`);
  });
  // Nothing may be fetched from anywhere but the server.
  page.on("request", (request) => {
    if (!request.url().startsWith(url)) failures.push(`fetched from outside: ${request.url()}`);
  });
  // The page's own script must never run a catalogue text as markup.
  await page.evaluateOnNewDocument(() => { window.alert = () => { window.__alerted = true; }; });

  step = "load";
  await page.goto(url, { waitUntil: "networkidle0" });
  await page.waitForFunction(() => document.querySelectorAll("#tree > li").length > 0);
  const texts = (selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent));

  step = "completion: components, then designators";
  await page.click("#filter");
  await page.keyboard.type("tc");
  await page.waitForSelector("#completions:not([hidden]) li[role=option]");
  await page.waitForFunction(() => document.querySelector("#completions li.group")?.textContent.startsWith("Components"));
  let groups = await texts("#completions li.group");
  assert.match(groups[0], /^Components/);
  let choices = await texts("#completions li[role=option] .designator");
  assert.equal(choices[0], "tcp");

  step = "completion after a dot: one level down";
  await page.keyboard.type("p.");
  await page.waitForFunction(() =>
    document.querySelector("#completions li[role=option] .designator")?.textContent === "tcp.dstport");
  choices = await texts("#completions li[role=option] .designator");
  const components = choices.slice(0, choices.indexOf("tcp.flags") + 1);
  assert.deepEqual(components, ["tcp.dstport", "tcp.flags"]);
  groups = await texts("#completions li.group");
  assert.match(groups[0], /^Components/);
  assert.match(groups[1] ?? "", /^Designators/);
  assert.ok(choices.includes("tcp.flags.syn"), "designators below the components");

  step = "keyboard navigation";
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  const highlighted = await page.$eval("#completions li[aria-selected=true] .designator", (n) => n.textContent);
  assert.equal(highlighted, "tcp.flags");
  await page.keyboard.press("Enter");
  assert.equal(await page.$eval("#filter", (n) => n.value), "tcp.flags");
  assert.ok(await page.$eval("#completions", (n) => n.hidden), "closed once chosen");

  step = "an unknown token and its near matches";
  await page.$eval("#filter", (n) => { n.value = ""; });
  await page.keyboard.type(" == 1 && tcp.flgs");
  await page.waitForSelector("#problems .problem");
  const problem = await page.$eval("#problems .problem", (n) => n.textContent);
  assert.match(problem, /Unknown: tcp\.flgs/);
  const offered = await texts("#problems .problem button");
  assert.ok(offered.includes("tcp.flags"), `near matches offered: ${offered}`);
  await page.click("#problems .problem button");
  await page.waitForFunction(() => document.querySelector("#filter").value.endsWith("tcp.flags"));
  await page.waitForFunction(() => !document.querySelector("#problems .problem"));

  step = "a value table, its texts escaped";
  await page.$eval("#filter", (n) => { n.value = ""; });
  await page.click("#filter");
  await page.keyboard.type("tiny.kind == 1");
  await page.keyboard.press("Home");
  await page.waitForFunction(() => document.querySelector("#details h3")?.textContent === "tiny.kind");
  await page.waitForSelector("#details table.values");
  const values = await texts("#details table.values td");
  assert.deepEqual(values, ["1", "<script>alert(1)</script>", "2", "A & B"]);
  assert.equal(await page.$$eval("#details script, #details b", (n) => n.length), 0);

  step = "display names with < and & in the tree and in search";
  const names = await texts("#tree .node .name");
  assert.ok(names.includes("Tiny <Test> & Co"), `tree names: ${names}`);
  await page.click(".node:has(> .designator)");  // the first protocol opens
  await page.click("#search");
  await page.keyboard.type("flags more");
  await page.waitForFunction(() => document.querySelector("#results li .name")?.textContent === "Flags <b>&amp;</b> more");
  assert.equal(await page.$$eval("#results b, #tree b", (n) => n.length), 0);
  assert.equal(await page.evaluate(() => window.__alerted === true), false);

  step = "screenshot";
  await page.click("#filter");
  await page.keyboard.press("End");
  await page.keyboard.type(" && tcp.f");
  await page.waitForSelector("#completions:not([hidden]) li[role=option]");
  await page.screenshot({ path: screenshot });
} catch (error) {
  failures.push(`${step}: ${error.message}`);
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
if (failures.length) {
  for (const failure of failures) console.error(failure);
  process.exit(1);
}
console.log(`browser test passed; screenshot ${screenshot}`);
