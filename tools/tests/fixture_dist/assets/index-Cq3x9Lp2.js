import("./worker-B7d0aQ1e.js");
console.log("entry");
