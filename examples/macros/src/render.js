export function render(title, rule) {
    return `${rule} ${title} ${rule}`;
}
