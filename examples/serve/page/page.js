// The page of tokencat serve: a display filter toolbar over the catalogue's JSON API. While one
// types, the page asks one thing a keystroke, /api/analyze, and draws everything from its answer:
// the verdict, the colour of each token, the completions at the cursor and the token there.
// Every text from the catalogue reaches the page through textContent, never as markup.
//
// The keys of the filter box: Enter applies what is typed (a completion only once one has moved
// into the list with the arrows); Tab takes the highlighted completion, else the first; ArrowDown
// and ArrowUp move in the list (ArrowDown or Ctrl+Space opens it), PageDown and PageUp by a page,
// and once one has moved into it Home and End go to its first and last completion; Escape closes
// it. "/" anywhere else puts the focus in the box. The filter being edited and the applied one
// are kept in the address (#filter=...&applied=...), so Back, Forward and a reload keep them.
"use strict";

const $ = (id) => document.getElementById(id);
const LIMIT = 20;            // completions asked a keystroke
const PAGE = 100;            // completions asked at a time beyond those
const VALUE_ROWS = 100;      // value table rows drawn before "show all"
const HISTORY_KEY = "tokencat.history";
const HISTORY_SIZE = 30;
const MAX_FILTER = 4096;     // the server's limit on a text, in bytes of UTF-8
const MAX_QUERY = 8000;      // a request's query string must stay under the server's 8 KiB target
const number = new Intl.NumberFormat("en");

async function api(path, params, signal) {
  const query = new URLSearchParams(params).toString();
  const response = await fetch(`/api/${path}?${query}`, { signal });
  let body;
  try { body = await response.json(); } catch { body = { error: `the server answered ${response.status}` }; }
  return { ok: response.ok, status: response.status, body };
}

// Control characters (C0, DEL, C1) and the characters that steer bidirectional text, made
// visible: a catalogue text or a message shows what it holds, never hides or reorders it.
const INVISIBLE = /[\u0000-\u001f\u007f-\u009f\u200e\u200f\u202a-\u202e\u2066-\u2069]/;
const INVISIBLE_ALL = new RegExp(INVISIBLE.source, "g");
function visible(text) {
  return String(text).replace(INVISIBLE_ALL, (c) => {
    const code = c.codePointAt(0);
    if (code < 0x20) return String.fromCodePoint(0x2400 + code);   // ␀ … ␟
    if (code === 0x7f) return "\u2421";                               // ␡
    return `<U+${code.toString(16).toUpperCase().padStart(4, "0")}>`;
  });
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = visible(text);
  return node;
}

// --- Offsets: the server counts bytes of UTF-8, the input UTF-16 code units ------------------

const encoder = new TextEncoder();
const isAscii = (text) => /^[\x00-\x7f]*$/.test(text);
const byteLength = (text) => (isAscii(text) ? text.length : encoder.encode(text).length);

function byteOffset(text, index) {
  return byteLength(text.slice(0, index));
}

// A function from a byte offset of text's UTF-8 to its UTF-16 index (a byte inside a character
// maps to the character's start).
function indexOfByte(text) {
  if (isAscii(text)) return (byte) => Math.min(byte, text.length);
  const indexes = [];
  for (let i = 0; i < text.length;) {
    const point = text.codePointAt(i);
    const bytes = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
    for (let k = 0; k < bytes; ++k) indexes.push(i);
    i += point > 0xffff ? 2 : 1;
  }
  indexes.push(text.length);
  return (byte) => indexes[Math.min(byte, indexes.length - 1)];
}

// --- The filter box and its analysis ---------------------------------------------------------

const filter = $("filter");
const combo = $("combo");
const overlay = $("overlay");
const popup = $("popup");
const list = $("completions");

// The latest answer and what it was asked for; answers to older requests are dropped. refused:
// the plain message when the text could not be analysed (too long, refused by the server).
const analysis = { asked: 0, answered: 0, text: null, cursor: -1, body: null, refused: null, toIndex: null,
                   opening: false };
let inFlight = null;         // the AbortController of the request in flight
let pendingKey = null;       // Enter, Tab or Apply pressed before the answer for the text had come

// Whether the latest answer (a verdict or a refusal) is for the box as it is now.
function analysed() {
  return (analysis.body || analysis.refused) && analysis.text === filter.value &&
         analysis.cursor === filter.selectionStart && analysis.answered === analysis.asked;
}

// Why a text cannot be sent, in plain words, or null.
function tooLong(text, query) {
  const bytes = byteLength(text);
  if (bytes > MAX_FILTER) return `filter too long: ${number.format(bytes)} of ${number.format(MAX_FILTER)} bytes`;
  if (query.length > MAX_QUERY) {
    return `filter too long: ${number.format(bytes)} bytes take ${number.format(query.length)} in a request ` +
           `(at most ${number.format(MAX_QUERY)}); characters beyond ASCII take three each`;
  }
  return null;
}

// Asks for the analysis of the filter at the cursor. open: show the completions (after input);
// otherwise they close. The same text and cursor are not asked twice.
function analyse(open) {
  const text = filter.value;
  const cursor = filter.selectionStart;
  if (!open && text === analysis.text && cursor === analysis.cursor) return;
  const ask = ++analysis.asked;
  analysis.text = text;
  analysis.cursor = cursor;
  analysis.opening = open;
  filter.dataset.asked = String(ask);
  inFlight?.abort();
  inFlight = null;
  const params = { filter: text, cursor: byteOffset(text, cursor), limit: LIMIT };
  const refusal = tooLong(text, new URLSearchParams(params).toString());
  if (refusal) {
    // Nothing to ask: the answer is known.
    queueMicrotask(() => { if (ask === analysis.asked) answered(ask, text, null, refusal, open); });
    return;
  }
  const controller = new AbortController();
  inFlight = controller;
  api("analyze", params, controller.signal)
    .then((answer) => {
      if (ask !== analysis.asked) return;
      inFlight = null;
      if (answer.ok) answered(ask, text, answer.body, null, open);
      else answered(ask, text, null, plainRefusal(answer), open);
    })
    .catch((error) => {
      if (error.name === "AbortError" || ask !== analysis.asked) return;
      answered(ask, text, null, "the server did not answer; is tokencat serve still running?", open);
    });
}

// A refusal of the server in plain words.
function plainRefusal(answer) {
  if (answer.status === 414 || answer.status === 431) return "filter too long to send";
  const message = answer.body?.error ?? `the server answered ${answer.status}`;
  const long = /^parameter 'filter' is longer than (\d+) bytes/.exec(message);
  if (long) return `filter too long: more than ${number.format(Number(long[1]))} bytes`;
  return `the filter could not be checked: ${message}`;
}

function answered(ask, text, body, refusal, open) {
  analysis.answered = ask;
  analysis.opening = false;
  analysis.body = body;
  analysis.refused = refusal;
  analysis.toIndex = indexOfByte(text);
  if (body) draw(text, body, open); else drawRefusal(text, refusal);
  filter.dataset.answered = String(ask);
  if (pendingKey) { const key = pendingKey; pendingKey = null; onKey(key); }
}

// The user's own text, uncoloured, with the plain message; nothing offered.
function drawRefusal(text, message) {
  overlay.replaceChildren(document.createTextNode(text));
  requestAnimationFrame(syncScroll);
  combo.className = "combo refused";
  filter.setAttribute("aria-invalid", "false");
  const verdict = $("verdict");
  verdict.className = "refused";
  verdict.replaceChildren(element("span", "message", message));
  closeCompletions();
  showCurrent(null);
  announce("Not checked", message, true);
}

function draw(text, body, open) {
  drawTokens(text, body);
  drawVerdict(text, body);
  if (open) drawCompletions(text, body.completion); else closeCompletions();
  showCurrent(body.current);
}

// The live region speaks the verdict once typing pauses, not at every keystroke; a refusal at
// once.
let spoken = "";
let speakTimer = 0;
function announce(state, message, now = false) {
  const text = message ? `${state}: ${message}` : state;
  clearTimeout(speakTimer);
  const say = () => { if (text !== spoken) { spoken = text; $("announce").textContent = visible(text); } };
  if (now) say(); else speakTimer = setTimeout(say, 700);
}

// Each token coloured by its kind, the error's span marked, in a layer under the transparent
// text of the input.
function drawTokens(text, body) {
  const at = analysis.toIndex;
  const cuts = new Set([0, text.length]);
  const spans = body.tokens.map((t) => ({ start: at(t.start), end: at(t.start + t.length), kind: t.kind }));
  for (const s of spans) { cuts.add(s.start); cuts.add(s.end); }
  let error = null;
  if (body.error && body.verdict === "invalid" && text !== "") {
    error = { start: at(body.error.start), end: at(body.error.start + body.error.length) };
    cuts.add(error.start); cuts.add(error.end);
  }
  const points = [...cuts].sort((a, b) => a - b);
  const parts = [];
  let next = 0;
  for (let i = 0; i + 1 < points.length; ++i) {
    const [from, to] = [points[i], points[i + 1]];
    if (error && error.start === error.end && error.start === from) parts.push(element("span", "error-point"));
    while (next < spans.length && spans[next].end <= from) ++next;
    const token = spans[next] && spans[next].start <= from ? spans[next] : null;
    const classes = [token ? `k-${token.kind}` : "", error && from >= error.start && to <= error.end ? "error" : ""];
    const className = classes.filter(Boolean).join(" ");
    parts.push(className ? element("span", className, text.slice(from, to)) : document.createTextNode(text.slice(from, to)));
  }
  if (error && error.start === error.end && error.start === text.length) parts.push(element("span", "error-point"));
  overlay.replaceChildren(...parts);
  requestAnimationFrame(syncScroll);
}

// The coloured copy scrolls with the input (read before the frame is drawn, when the layout is
// done anyway).
function syncScroll() { overlay.scrollLeft = filter.scrollLeft; }

const VERDICTS = { valid: "Valid", incomplete: "Incomplete", invalid: "Invalid" };

function drawVerdict(text, body) {
  const state = text.trim() === "" ? "empty" : body.verdict;
  combo.className = `combo ${state}`;
  filter.setAttribute("aria-invalid", String(state === "invalid"));
  const verdict = $("verdict");
  verdict.className = state;
  if (state === "empty") { verdict.replaceChildren(); announce("Empty"); return; }
  verdict.replaceChildren(element("span", "state", VERDICTS[body.verdict]));
  announce(VERDICTS[body.verdict], body.error?.message);
  if (!body.error) return;
  verdict.append(element("span", "message", body.error.message));
  const suggestions = body.error.suggestions ?? [];
  if (suggestions.length) verdict.append(element("span", "muted", "did you mean"));
  const at = analysis.toIndex;
  const [start, end] = [at(body.error.start), at(body.error.start + body.error.length)];
  for (const s of suggestions) {
    const button = element("button", "suggestion", s.designator);
    button.type = "button";
    button.title = visible(s.display_name ?? "");
    button.addEventListener("click", () => {
      if (filter.value !== text) return;
      replaceRange(start, end, s.designator, false);
    });
    verdict.append(button);
  }
}

// --- Completions: a combobox's listbox under the verdict's line -------------------------------

// The list shows a window of the completions at the cursor: items[i] is completion base + i of
// total; more are asked as one scrolls or moves past either end.
let items = [];
let selected = -1;
let moved = false;           // the user moved in the list since the last input: Enter takes it
const view = { generation: 0, text: "", cursor: 0, start: 0, end: 0, base: 0, total: 0, loading: null };

function closeCompletions() {
  popup.hidden = true;
  list.replaceChildren();
  items = [];
  select(-1);
  moved = false;
  ++view.generation;
  view.loading = null;
  filter.setAttribute("aria-expanded", "false");
}

// Highlights the option at index (none below 0); scroll: bring it into view (from the keyboard;
// a list just drawn starts at its top, and asking for layout there would cost the frame).
function select(index, scroll = false) {
  if (selected >= 0 && items[selected]) items[selected].row.setAttribute("aria-selected", "false");
  selected = index;
  if (index < 0 || !items[index]) { filter.removeAttribute("aria-activedescendant"); return; }
  const row = items[index].row;
  row.setAttribute("aria-selected", "true");
  filter.setAttribute("aria-activedescendant", row.id);
  if (scroll) row.scrollIntoView({ block: "nearest" });
}

const KIND_LABELS = { field: "field", function: "function", operator: "operator", value: "value", logical: "logical" };

function completionRow(s, at) {
  const row = element("li", `kind-${s.kind}`);
  row.id = `completion-${at}`;
  row.setAttribute("role", "option");
  row.setAttribute("aria-selected", "false");
  row.setAttribute("aria-posinset", String(at + 1));
  row.setAttribute("aria-setsize", String(view.total));
  row.append(element("span", "text", s.text));
  const alias = s.token?.alias_of;
  const detail = alias ? `deprecated, use ${alias}` : s.detail;
  if (detail) row.append(element("span", alias ? "detail deprecated" : "detail", detail));
  if (s.token?.type) row.append(element("span", "type", s.token.type));
  const kind = s.token?.kind === "protocol" ? "protocol" : KIND_LABELS[s.kind] ?? s.kind;
  row.append(element("span", "badge", kind));
  row.addEventListener("mousedown", (event) => {
    event.preventDefault();
    const index = items.findIndex((item) => item.row === row);
    if (index >= 0) accept(index);
  });
  return row;
}

function drawCount() {
  const count = $("completion-count");
  const shown = items.length;
  if (view.total <= shown) count.textContent = "";
  else if (view.base === 0) count.textContent = `${number.format(shown)} of ${number.format(view.total)}`;
  else {
    count.textContent = `${number.format(view.base + 1)}–${number.format(view.base + shown)} of ` +
                        `${number.format(view.total)}`;
  }
}

function drawCompletions(text, completion) {
  const at = analysis.toIndex;
  const start = at(completion.start);
  const end = at(completion.start + completion.length);
  const typed = text.slice(start, end);
  let suggestions = completion.suggestions;
  // A list that holds only what is already typed offers nothing.
  if (suggestions.length === 1 && suggestions[0].text === typed && completion.total <= 1) suggestions = [];
  ++view.generation;
  Object.assign(view, { text, cursor: analysis.cursor, start, end, base: 0, total: completion.total, loading: null });
  items = [];
  selected = -1;
  moved = false;
  const rows = suggestions.map((s, i) => {
    const row = completionRow(s, i);
    items.push({ ...s, start, end, row });
    return row;
  });
  list.replaceChildren(...rows);
  list.scrollTop = 0;
  drawCount();
  popup.hidden = rows.length === 0;
  filter.setAttribute("aria-expanded", String(!popup.hidden));
  // The row that is the word at the cursor is highlighted; Enter still applies what is typed.
  select(typed === "" ? -1 : items.findIndex((item) => item.text === typed));
}

// Asks for completions [offset, offset + limit) of the list shown; resolves to them, or null when
// the list has changed meanwhile.
async function loadCompletions(offset, limit) {
  const generation = view.generation;
  const answer = await api("analyze", { filter: view.text, cursor: byteOffset(view.text, view.cursor), offset,
                                        limit: Math.min(limit, 10000) });
  if (generation !== view.generation || !answer.ok) return null;
  view.total = answer.body.completion.total;
  return answer.body.completion.suggestions;
}

// Grows the window forward (after its last) or backward (before its first). Resolves to whether
// it grew.
function grow(forward, count = PAGE) {
  if (view.loading) return view.loading;
  const loaded = view.base + items.length;
  if (forward ? loaded >= view.total : view.base === 0) return Promise.resolve(false);
  const offset = forward ? loaded : Math.max(0, view.base - count);
  const limit = forward ? count : view.base - offset;
  view.loading = loadCompletions(offset, limit).then((suggestions) => {
    view.loading = null;
    if (!suggestions || suggestions.length === 0) return false;
    const fresh = suggestions.map((s, i) => ({ ...s, start: view.start, end: view.end, row: completionRow(s, offset + i) }));
    if (forward) {
      items.push(...fresh);
      list.append(...fresh.map((item) => item.row));
    } else {
      const height = list.scrollHeight;
      items.unshift(...fresh);
      list.prepend(...fresh.map((item) => item.row));
      if (selected >= 0) selected += fresh.length;
      view.base = offset;
      list.scrollTop += list.scrollHeight - height;   // the rows in view stay in view
    }
    drawCount();
    return true;
  });
  return view.loading;
}

// Shows the window [offset, offset + PAGE) in place of the one shown (a jump to the end of a
// long list).
async function jump(offset) {
  const suggestions = await loadCompletions(offset, PAGE);
  if (!suggestions) return;
  view.base = offset;
  items = suggestions.map((s, i) => ({ ...s, start: view.start, end: view.end, row: completionRow(s, offset + i) }));
  list.replaceChildren(...items.map((item) => item.row));
  selected = -1;
  drawCount();
}

const pageRows = () => Math.max(1, Math.floor(list.clientHeight / (items[0]?.row.offsetHeight || 24)) - 1);

// Moves the highlight as a key asks: by a row, a page, or to either end of all the completions,
// asking for those not loaded yet.
async function move(key) {
  if (items.length === 0) return;
  moved = true;
  const last = () => items.length - 1;
  if (key === "ArrowDown" || key === "PageDown") {
    const step = key === "ArrowDown" ? 1 : pageRows();
    let to = selected + step;
    if (to > last() && await grow(true, Math.max(PAGE, step))) to = Math.min(to, last());
    else if (to > last()) to = key === "ArrowDown" && view.base === 0 && selected === last() ? 0 : last();
    select(to, true);
  } else if (key === "ArrowUp" || key === "PageUp") {
    const step = key === "ArrowUp" ? 1 : pageRows();
    let to = selected < 0 ? last() : selected - step;
    if (to < 0 && view.base > 0) {
      const before = items.length;
      if (await grow(false, Math.max(PAGE, step))) to += items.length - before;
    }
    if (to < 0) to = key === "ArrowUp" && view.base === 0 && selected === 0 ? last() : 0;
    select(Math.max(0, to), true);
  } else if (key === "Home") {
    if (view.base > 0) await jump(0);
    select(0, true);
  } else if (key === "End") {
    const rest = view.total - view.base - items.length;
    if (rest > 0 && rest <= 10 * PAGE) await grow(true, rest);
    else if (rest > 0) await jump(Math.max(0, view.total - PAGE));
    select(last(), true);
  }
}

list.addEventListener("scroll", () => {
  if (list.scrollTop + list.clientHeight >= list.scrollHeight - 40) grow(true);
  else if (list.scrollTop < 40 && view.base > 0) grow(false);
}, { passive: true });

function accept(index) {
  const item = items[index];
  if (!item) return;
  const joins = item.kind === "operator" || item.kind === "logical";
  const before = filter.value.slice(0, item.start);
  const lead = joins && /[\w.)\]]$/.test(before) && /^\w/.test(item.text) ? " " : "";
  replaceRange(item.start, item.end, lead + item.text + (joins ? " " : ""), joins);
}

// Replaces [start, end) of the filter with text and puts the cursor after it; open: show what
// may follow (after an operator, the value picker). The text goes in through the browser's own
// editing, so that Undo takes it back out.
let inserting = false;
function replaceRange(start, end, text, open) {
  const value = filter.value;
  if (text.endsWith(" ") && value.slice(end).startsWith(" ")) end += 1;   // one space, not two
  const wanted = value.slice(0, start) + text + value.slice(end);
  filter.focus();
  filter.setSelectionRange(start, end);
  inserting = true;
  let done = false;
  try {
    done = text === "" ? document.execCommand("delete") : document.execCommand("insertText", false, text);
  } catch { done = false; }
  inserting = false;
  if (!done || filter.value !== wanted) filter.value = wanted;   // no undo step then, but the text
  const cursor = start + text.length;
  filter.setSelectionRange(cursor, cursor);
  closeCompletions();
  edited();
  analyse(open);
}

// Enter and Tab wait for the answer to the text typed: they never take an older list's choice.
function onKey(key) {
  if (key === "Enter") {
    if (!popup.hidden && moved && selected >= 0) accept(selected);
    else { closeCompletions(); apply(); }
  } else if (key === "Tab" && !popup.hidden) {
    accept(selected >= 0 ? selected : 0);
  } else if (key === "Apply") {
    closeCompletions();
    apply();
  }
}

const LIST_KEYS = new Set(["ArrowDown", "ArrowUp", "PageDown", "PageUp"]);

filter.addEventListener("keydown", (event) => {
  const open = !popup.hidden;
  const completing = open || analysis.opening;   // a list is shown, or one is on its way
  const key = event.key;
  if (key === "Enter" || (key === "Tab" && completing && !event.shiftKey)) {
    if (!analysed() && filter.value !== "") {
      pendingKey = key;
      event.preventDefault();
      return;
    }
    if (key === "Tab" && !open) return;
    event.preventDefault();
    onKey(key);
  } else if ((key === "ArrowDown" || (key === " " && event.ctrlKey)) && !open) {
    event.preventDefault();
    analyse(true);
  } else if (open && (LIST_KEYS.has(key) || (moved && (key === "Home" || key === "End")))) {
    event.preventDefault();
    move(key);
  } else if (key === "Escape" && open) {
    event.preventDefault();
    closeCompletions();
  }
});
filter.addEventListener("input", () => {
  if (inserting) return;
  select(-1);
  moved = false;
  pendingKey = null;
  edited();
  analyse(true);
});
// A cursor moved by keys or the mouse shows the token there.
filter.addEventListener("keyup", (event) => { if (!LIST_KEYS.has(event.key)) analyse(false); });
filter.addEventListener("mouseup", () => analyse(false));
filter.addEventListener("scroll", syncScroll);
filter.addEventListener("blur", closeCompletions);

// "/" from anywhere but a text field puts the focus in the filter box.
document.addEventListener("keydown", (event) => {
  if (event.key !== "/" || event.ctrlKey || event.metaKey || event.altKey) return;
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable) return;
  event.preventDefault();
  filter.focus();
});

// --- The address: the filter being edited and the applied one -------------------------------

let appliedFilter = "";

function address(edited, applied) {
  const parts = new URLSearchParams();
  if (edited !== "") parts.set("filter", edited);
  if (applied !== "") parts.set("applied", applied);
  const hash = parts.toString();
  return `${location.pathname}${location.search}${hash ? `#${hash}` : ""}`;
}

// The edited filter goes into the address once typing pauses, and at once into the tab's
// session storage under its history entry's id, which a reload finds; an applied filter makes an
// entry of its own in the browser's history.
const EDITED_KEY = "tokencat.edited";
let addressTimer = 0;
let entryCount = 0;
const newEntry = () => `${Date.now().toString(36)}.${(++entryCount).toString(36)}`;
function edited() {
  clearTimeout(addressTimer);
  addressTimer = setTimeout(keepEdited, 300);
  try {
    sessionStorage.setItem(EDITED_KEY, JSON.stringify({ entry: history.state?.entry, filter: filter.value }));
  } catch { /* not kept */ }
}
function keepEdited() {
  clearTimeout(addressTimer);
  const state = { entry: history.state?.entry ?? newEntry(), filter: filter.value, applied: appliedFilter };
  history.replaceState(state, "", address(state.filter, state.applied));
}
window.addEventListener("pagehide", keepEdited);

// The state of this history entry: the edited filter from the session storage when it is this
// entry's (a reload sooner than the address was written), else the entry's, else the address's.
function entryState() {
  const state = history.state?.entry ? { ...history.state } : { entry: newEntry(), ...readAddress() };
  try {
    const kept = JSON.parse(sessionStorage.getItem(EDITED_KEY) ?? "null");
    if (kept && kept.entry === state.entry && typeof kept.filter === "string") state.filter = kept.filter;
  } catch { /* none */ }
  return state;
}

function readAddress() {
  const parts = new URLSearchParams(location.hash.slice(1));
  return { filter: parts.get("filter") ?? "", applied: parts.get("applied") ?? "" };
}

function restore(state) {
  filter.value = state.filter;
  filter.setSelectionRange(state.filter.length, state.filter.length);
  showApplied(state.applied);
  closeCompletions();
  analyse(false);
}
window.addEventListener("popstate", () => restore(entryState()));

// --- Apply, Clear and the history of applied filters ------------------------------------------

function readHistory() {
  try {
    const stored = JSON.parse(localStorage.getItem(HISTORY_KEY) ?? "[]");
    return Array.isArray(stored) ? stored.filter((f) => typeof f === "string") : [];
  } catch {
    return [];
  }
}

function remember(text) {
  const history = [text, ...readHistory().filter((f) => f !== text)].slice(0, HISTORY_SIZE);
  try { localStorage.setItem(HISTORY_KEY, JSON.stringify(history)); } catch { /* not kept */ }
}

function showApplied(text) {
  appliedFilter = text;
  const applied = $("applied");
  if (text === "") {
    applied.textContent = "No filter applied.";
    applied.className = "muted";
  } else {
    applied.replaceChildren(element("span", "muted", "Applied: "), element("code", null, text));
    applied.className = "";
  }
}

function refuse(message) {
  const applied = $("applied");
  applied.textContent = visible(`Not applied: ${message}`);
  applied.className = "refused";
}

// Applies the filter as typed, once its verdict is valid (the caller waits for the verdict).
function apply() {
  const text = filter.value.trim();
  let next = text;
  if (text !== "") {
    if (analysis.refused) { refuse(analysis.refused); return; }
    if (!analysed() || analysis.body.verdict !== "valid") {
      refuse(`the filter is ${analysis.body ? analysis.body.verdict : "not checked"}.`);
      return;
    }
    remember(text);
  } else {
    next = "";
  }
  keepEdited();
  const changed = next !== appliedFilter;
  showApplied(next);
  if (changed) {
    const state = { entry: newEntry(), filter: filter.value, applied: next };
    history.pushState(state, "", address(state.filter, state.applied));
  } else {
    keepEdited();
  }
}

$("apply").addEventListener("click", () => {
  if (analysed() || filter.value === "") apply(); else pendingKey = "Apply";
});
$("clear").addEventListener("click", () => {
  filter.value = "";
  filter.focus();
  closeCompletions();
  apply();
  analyse(false);
});

const historyButton = $("history-button");
const historyPanel = $("history-panel");

function showHistory(open) {
  historyPanel.hidden = !open;
  historyButton.setAttribute("aria-expanded", String(open));
  if (!open) return;
  const entries = readHistory();
  const rows = entries.map((text) => {
    const row = element("li");
    const button = element("button", "history-entry", text);
    button.type = "button";
    button.addEventListener("click", () => {
      showHistory(false);
      replaceRange(0, filter.value.length, text, false);
    });
    row.append(button);
    return row;
  });
  $("history").replaceChildren(...(rows.length ? rows : [element("li", "muted", "No filter applied yet.")]));
  historyPanel.querySelector("button")?.focus();
}

historyButton.addEventListener("click", () => showHistory(historyPanel.hidden));
historyPanel.addEventListener("keydown", (event) => {
  const buttons = [...historyPanel.querySelectorAll("button")];
  const at = buttons.indexOf(document.activeElement);
  if (event.key === "Escape") { showHistory(false); historyButton.focus(); }
  else if (event.key === "ArrowDown") buttons[Math.min(at + 1, buttons.length - 1)]?.focus();
  else if (event.key === "ArrowUp") buttons[Math.max(at - 1, 0)]?.focus();
  else return;
  event.preventDefault();
});
document.addEventListener("mousedown", (event) => {
  if (!historyPanel.hidden && !event.target.closest(".history")) showHistory(false);
});

// --- Putting a token from the tree, the search or a value table into the filter ---------------

const NAMES = new Set(["field", "protocol", "unknown", "field_reference"]);
const LITERALS = new Set(["number", "string", "raw_string", "character", "bytes", "address", "boolean",
                          "value_name", "literal"]);

// The tokens of the latest answer, when it is for the filter as it is now.
function tokensNow() {
  if (!analysis.body || analysis.text !== filter.value) return [];
  const at = analysis.toIndex;
  return analysis.body.tokens.map((t) => ({ kind: t.kind, start: at(t.start), end: at(t.start + t.length),
                                            designator: t.token?.designator }));
}

// Does the token end an operand, so that another one needs a logical operator first?
function endsOperand(token, text) {
  if (NAMES.has(token.kind) || LITERALS.has(token.kind)) return true;
  return (token.kind === "parenthesis" || token.kind === "slice") && /[)\]]/.test(text[token.end - 1]);
}

// A name (from the tree or the search) replaces the name at the cursor, or goes in after the
// filter's last operand with "&&". A value replaces the literal at the cursor, goes in after a
// comparison, or comes with its field and "==".
function insertToken(designator, value) {
  const text = filter.value;
  let start = filter.selectionStart;
  let end = filter.selectionEnd;
  const tokens = tokensNow();
  const here = start === end &&
      tokens.find((t) => t.start <= start && start <= t.end && (value === undefined ? NAMES : LITERALS).has(t.kind));
  let insert;
  if (here) {
    [start, end] = [here.start, here.end];
    insert = value ?? designator;
  } else {
    const before = tokens.filter((t) => t.end <= start).pop();
    const expression = value === undefined ? designator : `${designator} == ${value}`;
    if (value !== undefined && before?.kind === "comparison") insert = value;
    else if (value !== undefined && before?.designator === designator && NAMES.has(before.kind)) insert = `== ${value}`;
    else if (before && endsOperand(before, text)) insert = `&& ${expression}`;
    else insert = expression;
    if (start > 0 && !/[\s(!]$/.test(text.slice(0, start))) insert = ` ${insert}`;
  }
  if (end < text.length && !/^[\s)]/.test(text.slice(end))) insert = `${insert} `;
  replaceRange(start, end, insert, false);
}

// --- The token at the cursor ------------------------------------------------------------------

let shownToken = null;       // the key of the token the side panel shows

function showCurrent(token) {
  const key = token ? `${token.kind}\t${token.designator}` : null;
  if (key === shownToken) return;
  shownToken = key;
  const details = $("details");
  if (!token) {
    details.replaceChildren(element("p", "muted", "No token at the cursor."));
    return;
  }
  const facts = element("dl");
  const fact = (name, value, className) => facts.append(element("dt", null, name), element("dd", className, value));
  fact("Name", token.display_name ?? "(none)");
  fact("Kind", token.kind.replaceAll("_", " "));
  if (token.type) fact("Type", token.type);
  fact("Format", token.format.replaceAll("_", " "));
  fact("Scope", token.scope ?? "(none)");
  if (token.alias_of) fact("Deprecated", `deprecated, use ${token.alias_of}`, "deprecated");
  if (token.fields !== undefined) fact("Fields", number.format(token.fields));
  details.replaceChildren(element("h3", "designator", token.designator), facts);
  if (token.values) details.append(...valueTable(token));
}

// The field's value table, each value printed as its format prints it, grouped by the table it
// comes from where a field merges several; a row put into the filter by a click or Enter.
function valueTable(token) {
  const table = element("table", "values");
  table.setAttribute("aria-label", `Values of ${visible(token.designator)}`);
  const head = element("tr");
  head.append(element("th", null, "Value"), element("th", null, "Name"));
  const body = element("tbody");
  table.append(element("thead"), body);
  table.firstChild.append(head);
  let group;
  const addRows = (values) => {
    for (const v of values) {
      if (v.table !== undefined && v.table !== group) {
        group = v.table;
        const title = element("tr", "group");
        const cell = element("th", "table", v.table ?? "");
        cell.colSpan = 2;
        title.append(cell);
        body.append(title);
      }
      const row = element("tr", "value-row");
      row.tabIndex = -1;
      row.dataset.value = v.text;
      row.append(element("td", "value", v.text), element("td", null, v.name ?? ""));
      body.append(row);
    }
  };
  addRows(token.values.slice(0, VALUE_ROWS));
  body.querySelector("tr.value-row")?.setAttribute("tabindex", "0");
  // An analysis carries the first values only; the rest come from /api/token on demand.
  const total = token.values_total ?? token.values.length;
  const parts = [element("h2", null, `Values (${number.format(total)})`), table];
  if (total > VALUE_ROWS) {
    const more = element("button", "more", `show all ${number.format(total)}`);
    more.type = "button";
    more.addEventListener("click", async () => {
      more.remove();
      let values = token.values;
      if (values.length < total) {
        const answer = await api("token", { designator: token.designator, kind: "field" });
        if (!answer.ok) return;
        values = answer.body.values;
      }
      addRows(values.slice(VALUE_ROWS));
    });
    parts.push(more);
  }
  rovingRows(body, "tr.value-row", (row) => insertToken(token.designator, row.dataset.value));
  return parts;
}

// Rows of a list or table that take the keyboard focus one at a time: arrows, Home and End move
// it, Enter or a click activates the row.
function rovingRows(container, selector, activate) {
  const rows = () => [...container.querySelectorAll(selector)];
  const focus = (row) => {
    if (!row) return;
    for (const r of rows()) r.tabIndex = r === row ? 0 : -1;
    row.focus();
  };
  container.addEventListener("keydown", (event) => {
    const all = rows();
    const at = all.indexOf(event.target.closest(selector));
    if (at < 0) return;
    const moves = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: all.length - 1 };
    if (event.key in moves) focus(all[Math.max(0, Math.min(moves[event.key], all.length - 1))]);
    else if (event.key === "Enter") activate(all[at]);
    else return;
    event.preventDefault();
  });
  container.addEventListener("click", (event) => {
    const row = event.target.closest(selector);
    if (row && container.contains(row)) { focus(row); activate(row); }
  });
  return focus;
}

// --- The protocol tree: only the rows in view are drawn ----------------------------------------

const scroller = $("tree-scroller");
const tree = $("tree");
let rows = [];               // the open tree, flattened: { token, level, open, children, moreRow }, or a
                             // row of fields still to load: { level, more, parent }
let active = 0;              // the row that takes the keyboard focus
const drawn = new Map();     // row -> its element
let ROW_HEIGHT = 24;         // px: 40 on a narrow screen (a touch target)
let protocols = [];          // every protocol's row, in the tree's order

function rowElement(row, index) {
  let node = drawn.get(row);
  if (!node) {
    node = element("div", row.more ? "node more" : "node");
    node.setAttribute("role", "treeitem");
    node.setAttribute("aria-level", String(row.level));
    if (row.more) {
      node.textContent = `${row.more.total - row.more.offset} more…`;
    } else {
      const twisty = element("span", "twisty", row.level === 1 ? "▸" : "");
      twisty.setAttribute("aria-hidden", "true");
      node.append(twisty, element("span", "designator", row.token.designator),
                  element("span", "name", row.token.display_name ?? ""));
    }
    drawn.set(row, node);
  }
  if (row.level === 1) {
    node.setAttribute("aria-expanded", String(row.open));
    node.firstChild.textContent = row.children?.length === 0 ? "" : row.open ? "▾" : "▸";
  }
  node.setAttribute("aria-posinset", String(row.position));
  node.setAttribute("aria-setsize", String(row.size));
  node.tabIndex = index === active ? 0 : -1;
  node.style.top = `${index * ROW_HEIGHT}px`;
  node.dataset.index = String(index);
  return node;
}

function drawTree() {
  tree.style.height = `${rows.length * ROW_HEIGHT}px`;
  const first = Math.max(0, Math.floor(scroller.scrollTop / ROW_HEIGHT) - 5);
  const last = Math.min(rows.length, first + Math.ceil(scroller.clientHeight / ROW_HEIGHT) + 10);
  const wanted = new Map();
  for (let i = first; i < last; ++i) wanted.set(rows[i], i);
  if (rows[active]) wanted.set(rows[active], active);
  for (const [row, node] of drawn) {
    if (!wanted.has(row)) { node.remove(); drawn.delete(row); }
  }
  for (const [row, index] of wanted) {
    const node = rowElement(row, index);
    if (!node.isConnected) tree.append(node);
  }
}

let drawPending = false;
scroller.addEventListener("scroll", () => {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => { drawPending = false; drawTree(); });
}, { passive: true });

function numberRows(siblings) {
  siblings.forEach((row, i) => { row.position = i + 1; row.size = siblings.length; });
}

async function toggle(index) {
  const row = rows[index];
  if (!row || row.level !== 1 || row.loading) return;
  if (row.open) {
    rows.splice(index + 1, visibleChildren(row).length);
    row.open = false;
  } else {
    if (!row.children) {
      row.children = [];
      row.loading = true;   // keys and clicks meanwhile change nothing
      await loadFields(row);
      row.loading = false;
      index = rows.indexOf(row);
    }
    row.open = true;
    rows.splice(index + 1, 0, ...visibleChildren(row));
  }
  drawTree();
}

const visibleChildren = (row) => (row.moreRow ? [...row.children, row.moreRow] : row.children);

async function loadFields(row) {
  const offset = row.children.length;
  const page = await api("fields", { protocol: row.token.designator, offset, limit: 100 });
  if (!page.ok) return;
  row.children.push(...page.body.matches.map((token) => ({ token, level: 2, parent: row })));
  const next = row.children.length;
  // The fields still to load, as a row of their own that loads them.
  row.moreRow = next < page.body.total ? { level: 2, more: { total: page.body.total, offset: next }, parent: row } : null;
  numberRows(visibleChildren(row));
}

async function loadMore(index) {
  const moreRow = rows[index];
  const parent = moreRow.parent;
  const before = parent.children.length;
  await loadFields(parent);
  const at = rows.indexOf(moreRow);
  rows.splice(at, 1, ...parent.children.slice(before), ...(parent.moreRow ? [parent.moreRow] : []));
  drawn.get(moreRow)?.remove();
  drawn.delete(moreRow);
  focusRow(at);
}

function focusRow(index) {
  if (index < 0 || index >= rows.length) return;
  active = index;
  const top = index * ROW_HEIGHT;
  if (top < scroller.scrollTop) scroller.scrollTop = top;
  else if (top + ROW_HEIGHT > scroller.scrollTop + scroller.clientHeight) {
    scroller.scrollTop = top + ROW_HEIGHT - scroller.clientHeight;
  }
  drawTree();
  for (const node of drawn.values()) node.tabIndex = -1;
  const node = drawn.get(rows[index]);
  node.tabIndex = 0;
  node.focus({ preventScroll: true });
}

function activateRow(index) {
  const row = rows[index];
  if (!row) return;
  if (row.more) loadMore(index);
  else insertToken(row.token.designator);
}

tree.addEventListener("click", (event) => {
  const node = event.target.closest(".node");
  if (!node) return;
  const index = Number(node.dataset.index);
  active = index;
  if (event.target.classList.contains("twisty")) { toggle(index); return; }
  activateRow(index);
});
// The row that takes the focus (by Tab or the mouse) is the one the keys move from.
tree.addEventListener("focusin", (event) => {
  const node = event.target.closest(".node");
  if (node) active = Number(node.dataset.index);
});
tree.addEventListener("keydown", (event) => {
  const row = rows[active];
  if (!row) return;
  const key = event.key;
  const page = Math.max(1, Math.floor(scroller.clientHeight / ROW_HEIGHT) - 1);
  if (key === "ArrowDown") focusRow(active + 1);
  else if (key === "ArrowUp") focusRow(active - 1);
  else if (key === "PageDown") focusRow(Math.min(rows.length - 1, active + page));
  else if (key === "PageUp") focusRow(Math.max(0, active - page));
  else if (key === "Home") focusRow(0);
  else if (key === "End") focusRow(rows.length - 1);
  else if (key === "ArrowRight" && row.level === 1) {
    if (!row.open) toggle(active).then(() => focusRow(active)); else focusRow(active + 1);
  } else if (key === "ArrowLeft") {
    if (row.level === 1 && row.open) toggle(active).then(() => focusRow(active));
    else if (row.parent) focusRow(rows.indexOf(row.parent));
  } else if (key === "Enter") activateRow(active);
  else if (key === " " && row.level === 1) toggle(active).then(() => focusRow(active));
  else return;
  event.preventDefault();
});

// The order a person reads: letters case folded, then digits, then '_' and the rest, so that
// tcp comes before tc_nv and _ws.* and 3com* come after the letters.
function orderKey(designator) {
  let key = "";
  for (const c of designator.toLowerCase()) {
    if (c >= "a" && c <= "z") key += String.fromCharCode(0x40 + c.charCodeAt(0) - 0x61);  // A..Z
    else if (c === ".") key += "\u0021";
    else if (c === "-") key += "\u0022";
    else if (c >= "0" && c <= "9") key += String.fromCharCode(0x60 + c.charCodeAt(0) - 0x30);
    else if (c === "_") key += "\u007a";
    else key += String.fromCodePoint(0x100 + c.codePointAt(0));
  }
  return key;
}
const byOrder = (a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : a.token.designator < b.token.designator ? -1 : 1);

// The protocols the tree's filter box leaves: the designator itself first, then those starting
// with the text, then those holding it in the designator or the name; shorter designators first
// in each (the common protocols have the short names), then in the tree's order.
function filtered(text) {
  const words = text.trim().toLowerCase();
  if (words === "") return protocols;
  const ranked = [];
  for (const row of protocols) {
    const designator = row.token.designator.toLowerCase();
    const name = (row.token.display_name ?? "").toLowerCase();
    const rank = designator === words ? 0 : designator.startsWith(words) ? 1
               : designator.includes(words) ? 2 : name.includes(words) ? 3 : -1;
    if (rank >= 0) ranked.push({ row, rank });
  }
  ranked.sort((a, b) => a.rank - b.rank || a.row.token.designator.length - b.row.token.designator.length ||
                        byOrder(a.row, b.row));
  return ranked.map((r) => r.row);
}

function showProtocols(list) {
  for (const row of protocols) row.open = false;
  rows = [...list];
  for (const node of drawn.values()) node.remove();
  drawn.clear();
  active = 0;
  scroller.scrollTop = 0;
  numberRows(rows);
  drawTree();
  const total = protocols.length;
  $("status").textContent = rows.length === total ? `${number.format(total)} protocols`
                                                  : `${number.format(rows.length)} of ${number.format(total)} protocols`;
}

async function loadTree() {
  const answer = await api("complete", { prefix: "", kind: "protocol", limit: 10000 });
  if (!answer.ok) { $("status").textContent = visible(answer.body.error); return; }
  protocols = answer.body.matches.map((token) => ({ token, level: 1, open: false, key: orderKey(token.designator) }));
  protocols.sort(byOrder);
  showProtocols(filtered($("tree-filter").value));
}

const treeFilter = $("tree-filter");
treeFilter.addEventListener("input", () => showProtocols(filtered(treeFilter.value)));
treeFilter.addEventListener("keydown", (event) => {
  if (event.key !== "ArrowDown" || rows.length === 0) return;
  event.preventDefault();
  focusRow(0);
});

// Rows 40 px tall on a narrow screen (the stylesheet's --row).
function measureRows() {
  const height = Number.parseInt(getComputedStyle(tree).getPropertyValue("--row"), 10) || 24;
  if (height === ROW_HEIGHT) return;
  ROW_HEIGHT = height;
  for (const node of drawn.values()) node.remove();
  drawn.clear();
  drawTree();
}
window.addEventListener("resize", measureRows);

// --- Search -------------------------------------------------------------------------------------

let searched = 0;
const results = $("results");
rovingRows(results, "li[role=option]", (row) => insertToken(row.dataset.designator));

$("search").addEventListener("input", async () => {
  const ask = ++searched;
  const words = $("search").value;
  if (words.trim() === "") { results.replaceChildren(); return; }
  const found = await api("search", { q: words, limit: 50 });
  if (ask !== searched) return;
  if (!found.ok) { results.replaceChildren(element("li", "muted", found.body.error)); return; }
  const rows = found.body.matches.map((token, i) => {
    const row = element("li");
    row.setAttribute("role", "option");
    row.id = `result-${i}`;
    row.tabIndex = i === 0 ? 0 : -1;
    row.dataset.designator = token.designator;
    row.append(element("span", "designator", token.designator), document.createTextNode(" "),
               element("span", "name", token.display_name ?? ""));
    return row;
  });
  results.replaceChildren(...(rows.length ? rows : [element("li", "muted", "nothing found")]));
  results.dataset.query = words;
});
$("search").addEventListener("keydown", (event) => {
  if (event.key !== "ArrowDown") return;
  results.querySelector("li[role=option]")?.focus();
  event.preventDefault();
});

// --- On load: the state the address holds, the focus in the filter box ----------------------------

{
  const state = entryState();
  filter.value = state.filter;
  showApplied(state.applied);
  history.replaceState(state, "", address(state.filter, state.applied));
  filter.focus();
  filter.setSelectionRange(state.filter.length, state.filter.length);
}
measureRows();
loadTree();
analyse(false);
