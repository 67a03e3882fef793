// The time from a keystroke in the filter box to its completion list drawn: filters made of the
// catalogue's own names, typed a character at a time, each keystroke waiting for its answer.
// Prints p50, p99 and the maximum: a figure to read, not a check (a timing on a shared machine
// tells of its load more than of a fault). Also checks that the tree draws only the rows in view.
import { openPage, percentile, settled, startServer } from "./harness.mjs";

const FILTERS = 24;

async function makeFilters(page) {
  return page.evaluate(async (count) => {
    const get = async (path) => (await fetch(path)).json();
    const protocols = (await get("/api/complete?prefix=&kind=protocol&limit=10000")).matches;
    let state = 25;   // a fixed seed: every run types the same filters
    const pick = (n) => { state = (Math.imul(state, 1664525) + 1013904223) >>> 0; return state % n; };
    const filters = [];
    while (filters.length < count) {
      const protocol = protocols[pick(protocols.length)].designator;
      const fields = (await get(`/api/fields?protocol=${encodeURIComponent(protocol)}&limit=100`)).matches;
      if (fields.length === 0) continue;
      const field = fields[pick(fields.length)].designator;
      const token = await get(`/api/token?designator=${encodeURIComponent(field)}`);
      const operand = token.values?.length ? token.values[pick(token.values.length)].text : "1";
      const other = protocols[pick(protocols.length)].designator;
      filters.push(`${field} == ${operand} && ${other}`);
    }
    return filters;
  }, FILTERS);
}

export async function measureKeystrokes(browser, tokencat, failures) {
  const files = (process.env.HDIP_BROWSER_CATALOGUE ?? "").split(":").filter(Boolean);
  const name = files.length ? files.join(", ") : "the built-in sample";
  const server = await startServer(tokencat, files.flatMap((f) => ["--catalogue", f]), 180000);
  try {
    const page = await openPage(browser, server.url, failures);
    const tree = await page.evaluate(() => ({
      protocols: Number.parseInt(document.querySelector("#status").textContent, 10),
      drawn: document.querySelectorAll("#tree [role=treeitem]").length,
    }));
    if (tree.drawn > 80) failures.push(`the tree drew ${tree.drawn} rows of ${tree.protocols}, not only those in view`);
    const filters = await makeFilters(page);
    await page.evaluate(() => {
      const filter = document.querySelector("#filter");
      window.__times = [];
      filter.addEventListener("keydown", () => { window.__keyAt = performance.now(); }, true);
      new MutationObserver(() => {
        if (window.__keyAt === undefined) return;
        window.__times.push(performance.now() - window.__keyAt);
        window.__keyAt = undefined;
      }).observe(filter, { attributes: true, attributeFilter: ["data-answered"] });
    });
    for (const filter of filters) {
      await page.$eval("#filter", (n) => { n.value = ""; n.focus(); });
      for (const character of filter) {
        await page.keyboard.type(character);
        await settled(page);
      }
    }
    const times = (await page.evaluate(() => window.__times)).sort((a, b) => a - b);
    const ms = (t) => t.toFixed(1);
    console.log(`keystroke to completion list on ${name} (${tree.protocols} protocols, ${tree.drawn} tree rows drawn): ` +
                `${times.length} keystrokes, p50 ${ms(percentile(times, 50))} ms, p99 ${ms(percentile(times, 99))} ms, ` +
                `max ${ms(times[times.length - 1])} ms`);
    await page.close();
  } finally {
    server.stop();
  }
}
