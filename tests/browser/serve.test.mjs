// Drives tokencat serve's page in headless Chromium as one uses a filter toolbar: the verdict's
// three states, token colours, completion of operators and values, the token at the cursor
// (never a stale one), tokens put in from the tree, the search and a value table, designators
// starting with a digit or '_', Apply, Clear and the history, ARIA roles and keyboard focus,
// catalogue texts shown as text, the narrow layout, and the time from a keystroke to its
// completion list (a figure printed, not a check).
//
//   node serve.test.mjs TOKENCAT SCREENSHOT.png [TOKENCAT ARGUMENTS...]
//
// The arguments name the test's catalogue. The keystroke timing runs on the catalogue files
// HDIP_BROWSER_CATALOGUE names (fields.tsv:values.tsv, as tshark -G prints them), else on
// tokencat's built-in sample. Exits 77 (skipped) with one line without Chromium or node_modules.
import assert from "node:assert/strict";
import { launch, loadPuppeteer, openPage, settled, startServer, typeFilter } from "./harness.mjs";
import { measureKeystrokes } from "./latency.mjs";
import { checkToolbar } from "./toolbar.mjs";

const [tokencat, screenshot, ...catalogue] = process.argv.slice(2);
const { puppeteer, skip } = await loadPuppeteer();
if (skip) { console.log(`skipped: ${skip}`); process.exit(77); }

const failures = [];
let step = "start";
const server = await startServer(tokencat, catalogue);
const browser = await launch(puppeteer);
try {
  const page = await openPage(browser, server.url, failures);
  const value = () => page.$eval("#filter", (n) => n.value);
  const texts = (selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent));
  const state = () => page.$eval("#combo", (n) => n.className.replace("combo", "").trim());
  const options = () => texts("#completions [role=option] .text");

  step = "the three states, the error's span and its near matches";
  for (const [filter, expected] of [["tcp.flags", "valid"], ["tcp.flags == 0x2 && !tiny", "valid"],
                                    ["tcp.flags ==", "incomplete"], ["(tcp", "incomplete"],
                                    ["tcp.flgs == 1", "invalid"], ["", "empty"]]) {
    await typeFilter(page, filter);
    assert.equal(await state(), expected, filter);
  }
  await typeFilter(page, "tcp.flgs == 1");
  assert.match(await page.$eval("#verdict", (n) => n.textContent), /Invalid.*tcp\.flgs/);
  assert.deepEqual(await texts("#overlay .error"), ["tcp.flgs"]);
  assert.equal(await page.$eval("#filter", (n) => n.getAttribute("aria-invalid")), "true");
  await page.click("#verdict button.suggestion");
  await settled(page);
  assert.equal(await value(), "tcp.flags == 1");
  assert.equal(await state(), "valid");

  step = "each token coloured by its kind, under the input's own text";
  await typeFilter(page, "tcp.flags == 0x2 && !tiny");
  assert.equal(await page.$eval("#overlay", (n) => n.textContent), await value());
  const kinds = await page.$$eval("#overlay span", (spans) =>
    spans.map((s) => [s.className, s.textContent, getComputedStyle(s).color]));
  const colour = Object.fromEntries(kinds.map(([kind, , c]) => [kind, c]));
  assert.deepEqual(kinds.map(([kind, text]) => `${kind}:${text}`),
                   ["k-field:tcp.flags", "k-comparison:==", "k-number:0x2", "k-logical:&&", "k-logical:!", "k-protocol:tiny"]);
  assert.equal(new Set([colour["k-field"], colour["k-comparison"], colour["k-number"]]).size, 3, "distinct colours");
  assert.equal(await page.$eval("#filter", (n) => getComputedStyle(n).color), "rgba(0, 0, 0, 0)");

  step = "operators after a field, then the value picker by the arrows and Enter";
  await typeFilter(page, "eth.type ");
  const operators = await options();
  for (const op of ["==", "!=", ">", "in", "&"]) assert.ok(operators.includes(op), `${op} in ${operators}`);
  assert.equal(operators[0], "==");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await settled(page);
  assert.equal(await value(), "eth.type == ");
  assert.deepEqual(await options(), ["0x800", "0x806", "0x86dd"], "values printed in hex, as the field's format");
  assert.deepEqual(await texts("#completions [role=option] .detail"), ["IPv4", "ARP", "IPv6"]);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await settled(page);
  assert.equal(await value(), "eth.type == 0x800");

  step = "the value picker by Tab and by a click; a 32-bit hexadecimal value unsigned";
  await typeFilter(page, "ip.proto == ");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Tab");
  await settled(page);
  assert.equal(await value(), "ip.proto == 6");
  assert.equal(await page.evaluate(() => document.activeElement.id), "filter", "Tab stays in the box");
  await typeFilter(page, "adb.magic == ");
  assert.deepEqual(await options(), ["0xbcb1a6ac", "0x4e584e43"]);
  await page.click("#completions [role=option]:first-child");
  await settled(page);
  assert.equal(await value(), "adb.magic == 0xbcb1a6ac");
  assert.equal(await state(), "valid");

  step = "the token at the cursor, its values printed per format";
  await typeFilter(page, "eth.type == 0x806 && ip");
  assert.equal(await page.$eval("#details h3", (n) => n.textContent), "ip");
  await page.keyboard.press("Home");
  await settled(page);
  assert.equal(await page.$eval("#details h3", (n) => n.textContent), "eth.type");
  assert.deepEqual(await texts("#details table.values td"), ["0x800", "IPv4", "0x806", "ARP", "0x86dd", "IPv6"]);
  await typeFilter(page, "tcp.flags == 1 && (");
  assert.equal(await page.$eval("#details", (n) => n.textContent), "No token at the cursor.");

  step = "an answer to an older keystroke is dropped";
  await page.setRequestInterception(true);
  const delayed = (request) => {
    const slow = /\/api\/analyze\?filter=eth.type&/.test(request.url());
    setTimeout(() => request.continue().catch(() => {}), slow ? 400 : 0);
  };
  page.on("request", delayed);
  await page.$eval("#filter", (n) => { n.value = ""; n.focus(); });
  await page.keyboard.type("eth.type");
  await page.keyboard.type(" == 1");
  await page.keyboard.press("Home");
  await page.keyboard.down("Shift");
  await page.keyboard.press("End");
  await page.keyboard.up("Shift");
  await page.keyboard.type("ip.proto");
  await new Promise((resolve) => setTimeout(resolve, 600));
  await settled(page);
  page.off("request", delayed);
  await page.setRequestInterception(false);
  assert.equal(await page.$eval("#details h3", (n) => n.textContent), "ip.proto");
  assert.equal(await page.$eval("#overlay", (n) => n.textContent), "ip.proto");

  step = "one request a keystroke, and only /api/analyze, while one types";
  const asked = [];
  const record = (request) => asked.push(new URL(request.url()).pathname);
  await typeFilter(page, "");
  page.on("request", record);
  await page.keyboard.type("tcp.flags == 0x2");
  await settled(page);
  await page.keyboard.press("Home");
  await settled(page);
  page.off("request", record);
  assert.deepEqual(asked, Array(17).fill("/api/analyze"), "16 keystrokes and a move of the cursor");

  step = "designators starting with a digit or '_'";
  for (const [typed, completed] of [["6lo", "6lowpan"], ["9", "9p"], ["_ws.ex", "_ws.expert"],
                                    ["_ws.expert.m", "_ws.expert.message"]]) {
    await typeFilter(page, typed);
    assert.equal((await options())[0], completed, typed);
    await page.keyboard.press("Tab");
    await settled(page);
    assert.equal(await value(), completed);
    assert.equal(await state(), "valid", completed);
  }

  step = "the selection reset on input: Tab takes the new top match";
  await typeFilter(page, "tcp.f");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  const chosen = await page.$eval("#completions [aria-selected=true] .text", (n) => n.textContent);
  assert.notEqual(chosen, "tcp.flags.ack");
  await page.keyboard.type("lags.a");
  await page.keyboard.press("Tab");     // before the answer to the last keystroke has come
  await settled(page);
  assert.equal(await value(), "tcp.flags.ack");
  await typeFilter(page, "");
  await page.keyboard.type("eth.type == ");
  await page.keyboard.press("Tab");     // before the value picker has come
  await settled(page);
  assert.equal(await value(), "eth.type == 0x800");

  step = "ARIA: the combobox, its listbox and the active option";
  await typeFilter(page, "tcp.");
  assert.equal(await page.$eval("#filter", (n) => n.hasAttribute("aria-activedescendant")), false, "nothing chosen yet");
  await page.keyboard.press("ArrowDown");
  const aria = await page.evaluate(() => {
    const filter = document.querySelector("#filter");
    const listbox = document.getElementById(filter.getAttribute("aria-controls"));
    const active = document.getElementById(filter.getAttribute("aria-activedescendant"));
    return {
      role: filter.getAttribute("role"), expanded: filter.getAttribute("aria-expanded"),
      listbox: listbox?.getAttribute("role"), options: listbox?.querySelectorAll("[role=option][id]").length,
      all: listbox?.querySelectorAll("li").length, active: active?.parentElement === listbox,
      selected: active?.getAttribute("aria-selected"), label: filter.labels[0]?.textContent,
    };
  });
  assert.deepEqual(aria, { role: "combobox", expanded: "true", listbox: "listbox", options: aria.all,
                           all: aria.all, active: true, selected: "true", label: "Display filter" });
  assert.ok(aria.all >= 3);
  await page.keyboard.press("Escape");
  assert.equal(await page.$eval("#filter", (n) => n.getAttribute("aria-expanded")), "false");
  assert.equal(await page.$eval("#filter", (n) => n.hasAttribute("aria-activedescendant")), false);

  step = "a field from the tree, by the keyboard, after the filter's last operand";
  await typeFilter(page, "tcp.flags == 0x2 ");
  const tcpRow = await page.$$eval("#tree [role=treeitem]", (rows) =>
    rows.findIndex((r) => r.querySelector(".designator").textContent === "tcp"));
  assert.ok(tcpRow >= 0);
  await page.$eval("#tree [role=treeitem][tabindex='0']", (n) => n.focus());
  for (let i = 0; i < tcpRow; ++i) await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowRight");
  await page.waitForSelector("#tree [role=treeitem][aria-level='2']");
  assert.equal(await page.$eval("#tree [role=treeitem][aria-expanded=true] .designator", (n) => n.textContent), "tcp");
  await page.keyboard.press("ArrowDown");
  const focused = await page.evaluate(() => [document.activeElement.getAttribute("role"),
                                             document.activeElement.getAttribute("tabindex"),
                                             document.activeElement.querySelector(".designator").textContent]);
  assert.deepEqual(focused, ["treeitem", "0", "tcp.srcport"]);
  assert.equal(await page.$$eval("#tree [tabindex='0']", (n) => n.length), 1, "one row in the tab order");
  await page.keyboard.press("Enter");
  await settled(page);
  assert.equal(await value(), "tcp.flags == 0x2 && tcp.srcport");
  assert.equal(await page.evaluate(() => document.activeElement.id), "filter");

  step = "the tree: only the rows in view drawn, fields 100 at a time, the focus kept";
  await page.$$eval("#tree [role=treeitem]", (rows) =>
    rows.find((r) => r.querySelector(".designator").textContent === "bulk").focus());
  await page.keyboard.press("ArrowRight");
  await page.waitForSelector("#tree [role=treeitem][aria-expanded=true]:focus");
  await page.keyboard.press("ArrowRight");
  for (let i = 0; i < 100; ++i) await page.keyboard.press("ArrowDown");
  assert.deepEqual(await page.evaluate(() => [document.activeElement.textContent, document.activeElement.getAttribute("aria-posinset")]),
                   ["5 more…", "101"]);
  assert.ok(await page.$$eval("#tree [role=treeitem]", (n) => n.length) < 60, "rows out of view not drawn");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.activeElement.querySelector?.(".designator")?.textContent === "bulk.f101");
  assert.deepEqual(await page.evaluate(() => [document.activeElement.getAttribute("aria-posinset"), document.activeElement.getAttribute("aria-setsize")]),
                   ["101", "105"]);
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await page.evaluate(() => [document.activeElement.querySelector(".designator").textContent,
                                              document.activeElement.getAttribute("aria-expanded")]), ["bulk", "false"]);

  step = "a protocol from the tree by a click, in place of the name at the cursor";
  await typeFilter(page, "tcp.flags.syn == 1 || ti");
  await page.click("#tree [role=treeitem]:first-child .designator");
  const first = await page.$eval("#tree [role=treeitem] .designator", (n) => n.textContent);
  await settled(page);
  assert.equal(await value(), `tcp.flags.syn == 1 || ${first}`);

  step = "a search result by Enter and by a click";
  await typeFilter(page, "tcp.flags.syn == 1 && tcp.d");
  await page.click("#search");
  await page.keyboard.type("destination port");
  await page.waitForFunction(() => document.querySelector("#results [role=option] .designator")?.textContent === "tcp.dstport");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.designator), "tcp.dstport");
  await page.keyboard.press("Enter");
  await settled(page);
  assert.equal(await value(), "tcp.flags.syn == 1 && tcp.dstport");
  await page.click("#results [role=option]");
  await settled(page);
  assert.equal(await value(), "tcp.flags.syn == 1 && tcp.dstport");

  step = "a value from the value table, by a click and by Enter";
  await typeFilter(page, "ip.proto");
  await page.click("#details table.values tbody tr:nth-child(3)");
  await settled(page);
  assert.equal(await value(), "ip.proto == 17");
  await page.$eval("#details table.values tbody tr", (n) => n.focus());
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await settled(page);
  assert.equal(await value(), "ip.proto == 6");

  step = "Apply, Clear and the history of applied filters";
  await page.evaluate(() => localStorage.clear());
  await typeFilter(page, "tcp.srcport == 80");
  await page.keyboard.press("Enter");
  assert.equal(await page.$eval("#applied code", (n) => n.textContent), "tcp.srcport == 80");
  await typeFilter(page, "tcp.flgs");
  await page.click("#apply");
  assert.match(await page.$eval("#applied", (n) => n.textContent), /Not applied/);
  await typeFilter(page, "eth.type == 0x800");
  await page.click("#apply");
  await page.click("#clear");
  await settled(page);
  assert.equal(await value(), "");
  assert.equal(await state(), "empty");
  assert.equal(await page.$eval("#applied", (n) => n.textContent), "No filter applied.");
  await page.reload({ waitUntil: "networkidle0" });
  await page.click("#history-button");
  assert.deepEqual(await texts("#history button"), ["eth.type == 0x800", "tcp.srcport == 80"]);
  assert.equal(await page.$eval("#history-button", (n) => n.getAttribute("aria-expanded")), "true");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await settled(page);
  assert.equal(await value(), "tcp.srcport == 80");
  assert.ok(await page.$eval("#history-panel", (n) => n.hidden));

  step = "catalogue texts with markup shown as text";
  await typeFilter(page, "tiny.kind");
  assert.deepEqual(await texts("#details table.values td"), ["1", "<script>alert(1)</script>", "2", "A & B"]);
  assert.ok((await texts("#tree .node .name")).includes("Tiny <Test> & Co"));
  await page.$eval("#search", (n) => { n.value = ""; });
  await page.click("#search");
  await page.keyboard.type("flags more");
  await page.waitForFunction(() => document.querySelector("#results .name")?.textContent === "Flags <b>&amp;</b> more");
  assert.equal(await page.$$eval("#results b, #tree b, #details b, #details script", (n) => n.length), 0);
  assert.equal(await page.evaluate(() => window.__alerted === true), false);

  step = "control characters and bidirectional overrides in catalogue text shown as they are, isolated";
  await page.click("#tree-filter");
  await page.keyboard.type("zspoof");
  await page.waitForFunction(() => document.querySelector("#tree [role=treeitem] .designator")?.textContent === "zspoof");
  const spoof = await page.$eval("#tree [role=treeitem] .name", (n) => [n.textContent, getComputedStyle(n).unicodeBidi]);
  assert.deepEqual(spoof, ["Spoof <U+202E>evil<U+202C> and a bell \u2407", "isolate"]);
  await page.click("#tree-filter", { clickCount: 3 });
  await page.keyboard.press("Backspace");
  await page.waitForFunction(() => document.querySelector("#tree [role=treeitem] .designator")?.textContent !== "zspoof");

  step = "a field's type, a deprecated alias and values grouped by table (a fixture of the server's JSON)";
  const token = { designator: "ssl.record.content_type", display_name: "Content Type", kind: "field", format: "decimal",
                  scope: "ssl", type: "uint8", alias_of: "tls.record.content_type" };
  const fixture = {
    verdict: "valid", error: null,
    tokens: [{ kind: "field", start: 0, length: 23, token }],
    completion: { start: 0, length: 23, offset: 0, total: 2, suggestions: [
      { kind: "field", text: "ssl.record.content_type", detail: "Content Type", token },
      { kind: "field", text: "ssl.record.content_type_x", detail: "Other", token: { ...token, designator: "ssl.record.content_type_x", alias_of: undefined, type: "uint64" } }] },
    current: { ...token, values_total: 3, values: [
      { value: 20, text: "20", name: "Change Cipher Spec", table: "content types" },
      { value: 21, text: "21", name: "Alert", table: "content types" },
      { value: "18446744073709551615", text: "18446744073709551615", name: "Every bit", table: "wide values" }] },
  };
  await page.setRequestInterception(true);
  const answerFixture = (request) => {
    if (new URL(request.url()).searchParams.get("filter") === token.designator) {
      request.respond({ status: 200, contentType: "application/json", body: JSON.stringify(fixture) }).catch(() => {});
    } else {
      request.continue().catch(() => {});
    }
  };
  page.on("request", answerFixture);
  await typeFilter(page, token.designator);
  page.off("request", answerFixture);
  await page.setRequestInterception(false);
  const facts = await page.$$eval("#details dt, #details dd", (n) => n.map((d) => d.textContent));
  assert.ok(facts.join("|").includes("Type|uint8"), facts.join("|"));
  assert.ok(facts.join("|").includes("Deprecated|deprecated, use tls.record.content_type"), facts.join("|"));
  assert.deepEqual(await texts("#details table.values th.table"), ["content types", "wide values"]);
  assert.deepEqual(await texts("#details table.values td.value"), ["20", "21", "18446744073709551615"]);
  assert.deepEqual(await texts("#completions [role=option] .type"), ["uint8", "uint64"]);
  assert.deepEqual(await texts("#completions [role=option] .detail"), ["deprecated, use tls.record.content_type", "Other"]);

  step = "screenshot";
  await typeFilter(page, "tcp.flags == 0x2 && tcp.");
  await page.screenshot({ path: screenshot });

  step = "the narrow layout: panels stacked";
  await page.setViewport({ width: 600, height: 1000 });
  await typeFilter(page, "eth.type == ");
  const boxes = await page.$$eval(".columns > section", (sections) => sections.map((s) => s.getBoundingClientRect().top));
  assert.ok(boxes[0] < boxes[1] && boxes[1] < boxes[2], `stacked: ${boxes}`);
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 600), "no sideways scrolling");
  await page.screenshot({ path: screenshot.replace(/\.png$/, "-narrow.png") });
  await page.close();

  // On the real catalogue: the toolbar as one uses it, then the keystroke timing.
  const files = (process.env.HDIP_BROWSER_CATALOGUE ?? "").split(":").filter(Boolean);
  const name = files.length ? files.join(", ") : "the built-in sample";
  step = `tokencat serve on ${name}`;
  const real = await startServer(tokencat, files.flatMap((f) => ["--catalogue", f]), 180000);
  try {
    if (files.length) {
      step = "the toolbar on the real catalogue";
      await checkToolbar(browser, real.url, failures, (line) => console.log(`  ${line}`),
                         screenshot.replace(/\.png$/, "-360.png"));
    } else {
      console.log("the toolbar checks on the real catalogue skipped: HDIP_BROWSER_CATALOGUE names no files");
    }
    step = "keystroke to completion list";
    await measureKeystrokes(puppeteer, browser, real, name, failures);
  } finally {
    real.stop();
  }
} catch (error) {
  failures.push(`${step}: ${error.message}`);
} finally {
  await browser.close();
  server.stop();
}
if (failures.length) {
  for (const failure of failures) console.error(failure);
  process.exit(1);
}
console.log(`browser test passed; screenshots ${screenshot} and ${screenshot.replace(/\.png$/, "-narrow.png")}`);
