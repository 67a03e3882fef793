// The time from a keystroke in the filter box to its completion list drawn: filters made of the
// catalogue's own names, typed a character at a time, each keystroke waiting for its answer.
// Prints p50, p99 and the maximum: a figure to read, not a check (a timing on a shared machine
// tells of its load more than of a fault). Also checks that the tree draws only the rows in view.
//
// Twice: in Chromium as it ships, whose scheduler holds every task but rendering after an input
// until the next frame is drawn (so an answer that has come waits for that frame), and with that
// deferral off, which leaves the page's and the server's own time.
import { launch, openPage, percentile, settled } from "./harness.mjs";

const FILTERS = 16;
const DEFERRAL_OFF = ["--disable-features=DeferRendererTasksAfterInput"];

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

// Types the filters into a page of browser; resolves to the sorted times in ms and the tree's size.
async function typeAll(browser, url, failures, filters) {
  const page = await openPage(browser, url, failures);
  const tree = await page.evaluate(() => ({
    protocols: Number.parseInt(document.querySelector("#status").textContent.replaceAll(",", ""), 10),
    drawn: document.querySelectorAll("#tree [role=treeitem]").length,
  }));
  filters ??= await makeFilters(page);
  await page.evaluate(() => {
    const filter = document.querySelector("#filter");
    window.__times = [];
    filter.addEventListener("keydown", () => { window.__keyAt = performance.now(); }, true);
    new MutationObserver(() => {
      if (window.__keyAt === undefined) return;
      window.__times.push({ ms: performance.now() - window.__keyAt, filter: filter.value });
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
  const keystrokes = (await page.evaluate(() => window.__times)).sort((a, b) => a.ms - b.ms);
  await page.close();
  return { times: keystrokes.map((k) => k.ms), slowest: keystrokes.slice(-3).reverse(), tree, filters };
}

// Types into pages of browser on server (a running tokencat serve over the catalogue named name),
// and in a second browser with the deferral off.
export async function measureKeystrokes(puppeteer, browser, server, name, failures) {
  const undeferred = await launch(puppeteer, DEFERRAL_OFF);
  try {
    const shipped = await typeAll(browser, server.url, failures);
    const own = await typeAll(undeferred, server.url, failures, shipped.filters);
    const { protocols, drawn } = shipped.tree;
    if (drawn > 80) failures.push(`the tree drew ${drawn} rows of ${protocols}, not only those in view`);
    const ms = (t) => t.toFixed(1);
    const figures = ({ times }) => `p50 ${ms(percentile(times, 50))} ms, p99 ${ms(percentile(times, 99))} ms, ` +
                                   `max ${ms(times[times.length - 1])} ms`;
    console.log(`keystroke to completion list on ${name} (${protocols} protocols, ${drawn} tree rows drawn), ` +
                `${shipped.times.length} keystrokes:`);
    console.log(`  Chromium as it ships (tasks after an input wait for the next frame): ${figures(shipped)}`);
    console.log(`  with that deferral off (the page's and the server's own time):      ${figures(own)}`);
    console.log(`  slowest with it off: ${own.slowest.map((k) => `${ms(k.ms)} ms at "${k.filter}"`).join(", ")}`);
  } finally {
    await undeferred.close();
  }
}
