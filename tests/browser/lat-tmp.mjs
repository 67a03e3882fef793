import { launch, loadPuppeteer } from "./harness.mjs";
import { measureKeystrokes } from "./latency.mjs";
const { puppeteer } = await loadPuppeteer();
const browser = await launch(puppeteer);
const failures = [];
await measureKeystrokes(puppeteer, browser, process.argv[2], failures);
console.log(failures);
await browser.close();
